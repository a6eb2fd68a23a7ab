// The parts of a flash script that come from the drive: the status and request
// records and the instruction list.
#include <algorithm>
#include <ctime>
#include <new>

#include "os_common/flash/pyrel/DdffRecords.h"
#include "os_common/flash/pyrel/PyrelCtrlInstruction.h"
#include "os_common/flash/pyrel/PyrelScsiInstruction.h"
#include "os_common/flash/pyrel/SCPyrel.h"
#include "os_common/generic/FirmwareVersion.h"
#include "os_common/generic/TextFunctions.h"
#include "os_common/hal/command/readWriteBufferBase.h"
#include "os_common/hal/deviceBase.h"
#include "os_common/hal/storageApiInterface.h"
#include "os_common/image/ImageInterface.h"
#include "os_common/timing/CommonTime.h"
#include "os_common/xml/file/ComponentXmlHandler.h"

namespace Ostrel {

namespace {

constexpr const char* kSourceFile = "..\\os_common\\flash\\pyrel\\scPyrelImpl";

// Width of the status record's old ROM version; longer firmware text is refused.
constexpr uint32_t kOldRomVersionWidth = 4;
// The first 8 characters of the model attribute are the vendor ID and the rest is the product ID.
constexpr size_t kVendorIdWidth = 8;
constexpr size_t kSerialPadWidth = 16;
// Left in the request date and time when the local time cannot be read.
constexpr uint32_t kNoTime = 0xFFFFFFFF;

constexpr uint8_t kUnitSerialNumberPage = 0x80;
// The serial-number page is read into 68 bytes: a 4-byte header and up to 64 bytes of serial.
constexpr uint32_t kSerialPageBufferSize = 68;
constexpr uint32_t kSerialPageHeaderSize = 4;

// The first pass limits download chunks to 32768 bytes; a refit rounds chunk sizes up to multiples
// of 512.
constexpr uint64_t kFirstChunkLimit = 32768;
constexpr uint64_t kChunkGranule = 512;

constexpr int32_t kModeDownloadSaveActivate = 0x05;
constexpr int32_t kModeOffsetsSaveActivate = 0x07;
constexpr int32_t kModeOffsetsSelectActivation = 0x0D;
constexpr int32_t kModeOffsetsDeferActivate = 0x0E;
constexpr int32_t kModeActivateDeferred = 0x0F;
constexpr int32_t kSpc4Revision = 6;

constexpr uint8_t kWriteBufferTimeout = 60;
constexpr uint32_t kWriteBufferParameterFlags = 0x04;
constexpr uint16_t kActivateFlags = 0x60;  // instruction flags and activation parameter flags
constexpr uint16_t kResetSettleMs = 10000;
constexpr uint16_t kRestartSettleMs = 2000;

// Allocates without throwing; a null result is either checked by the caller or refused by
// queueInstruction with InvalidNullPointerException.
template <typename Instruction, typename... Arguments>
std::unique_ptr<Instruction> newInstruction(Arguments... arguments)
{
    return std::unique_ptr<Instruction>(new (std::nothrow) Instruction(arguments...));
}

bool isWriteBufferRecord(SCPyrel::InstructionInterface& instruction)
{
    // serialize only rewrites the instruction's own record, which is serialized again when the
    // table is written; an instruction with no CDB counts as no WRITE BUFFER.
    const uint8_t* record = instruction.serialize();
    return record != nullptr && record[offsetof(DDFF_SCSI_INST, bTag)] == ddffScsiTag &&
           record[offsetof(DDFF_SCSI_INST, bCDB)] == hal::WriteBuffer::kOpcode;
}

} // namespace

std::string SCPyrel::requiredAttribute(const hal::DeviceBase& device, const std::string& identifier)
{
    std::string value = device.getAttribute(identifier);
    // An empty value is taken as a missing attribute and is named in the exception.
    if (value.empty()) {
        throw EmptyStringException(kSourceFile, __LINE__) << "Empty value for attribute: " << identifier;
    }
    return value;
}

void SCPyrel::copyField(char* target, const std::string& text, size_t width, char pad)
{
    if (text.empty()) {
        throw EmptyStringException(kSourceFile, __LINE__);
    }
    if (target == nullptr) {
        throw InvalidNullPointerException(kSourceFile, __LINE__);
    }
    // e.g. ABC in a width of 8 padded with spaces gives ABC and five spaces; text longer than the
    // width is cut at it, and no terminator is added.
    std::fill_n(target, width, pad);
    std::copy_n(text.begin(), std::min(width, text.size()), target);
}

void SCPyrel::fillStatus(const hal::DeviceBase& device)
{
    const hal::StorageApiInterface& api = *device.getInterface();
    DDFF_STATUS status = readRecord<DDFF_STATUS>(ddffStatusOffset);
    status.dwFixedSize = ddffStatusSize;
    status.dwRequestDate = kNoTime;
    status.dwRequestTime = kNoTime;
    try {
        const CommonTime now;
        if (const std::tm* local = now.brokenDown()) {
            // The year goes in the upper 16 bits, the month in bits 8 to 15 and the day in the low
            // 8; the time packs hour, minute and second the same way.
            status.dwRequestDate =
                static_cast<uint32_t>((local->tm_year + 1900) * 65536 + (local->tm_mon + 1) * 256 + local->tm_mday);
            status.dwRequestTime =
                static_cast<uint32_t>(local->tm_hour * 65536 + local->tm_min * 256 + local->tm_sec);
        }
    } catch (const CommonTime::BadCalendarTimeException&) {
    } catch (const CommonTime::NullLocalTimeTimeException&) {
    }
    status.dwStatus = 1;

    std::string firmware = requiredAttribute(device, api.PhysicalDriveAttrFirmware);
    const std::string interface = requiredAttribute(device, api.PhysicalDriveAttrInterface);
    // SATA revisions are eight characters; the drive reports the last four.
    if (interface.find("SATA") != std::string::npos && firmware.size() > kOldRomVersionWidth) {
        // e.g. a SATA revision ABCD1234 becomes 1234; other interfaces keep the whole text and
        // fail below if it is longer than 4.
        firmware = firmware.substr(firmware.size() - kOldRomVersionWidth);
    }
    if (firmware.size() > kOldRomVersionWidth) {
        throw InvalidStringLengthException(kSourceFile, __LINE__)
            << "Expected valid string length for OldRomVersion " << "(" << firmware << "): " << "("
            << static_cast<uint32_t>(firmware.size()) << "/" << kOldRomVersionWidth << ")";
    }
    // The width is the text's own length, so a shorter version leaves the rest of the field as it
    // was read from the buffer.
    copyField(status.sOldRomVersion, firmware, firmware.size(), ' ');
    writeRecord(ddffStatusOffset, status);
}

void SCPyrel::fillRequest(const hal::DeviceBase& device, const ComponentXmlHandler& component,
                          const std::string& version, bool immediate)
{
    const hal::StorageApiInterface& api = *device.getInterface();
    DDFF_REQUEST request = readRecord<DDFF_REQUEST>(ddffRequestOffset);
    const std::string firmware = requiredAttribute(device, api.PhysicalDriveAttrFirmware);
    request.dwFixedSize = ddffRequestFixedSize;

    if (firmware.empty() || version.empty()) {
        throw EmptyStringException(kSourceFile, __LINE__)
            << "Expected non-empty strings for OldRomVersion:(" << firmware << ")"
            << "and ComponentVersion:(" << version << ")";
    }
    // Equal versions set the same-version flag, a running firmware newer than the new version sets
    // the downgrade flag, and an older one sets neither.
    const int32_t order = XQDriveVersion(firmware).compare(XQDriveVersion(version));
    if (order == 0) {
        request.dwFlags |= ddffFlagSameVersion;
    } else if (order > 0) {
        request.dwFlags |= ddffFlagDowngrade;
    }
    if (immediate) {
        request.dwFlags |= ddffFlagImmediate;
    }

    copyField(request.sComponentName, component.getFileName(), sizeof(request.sComponentName), ' ');
    copyField(request.sComponentVersion, version, sizeof(request.sComponentVersion), ' ');
    copyField(request.sComponentROMVersion, version, sizeof(request.sComponentROMVersion), ' ');

    const std::string interface = requiredAttribute(device, api.PhysicalDriveAttrInterface);
    // Any other interface leaves the minimum engine version as it was read from the buffer.
    if (interface == api.PhysicalDriveAttrInterfaceValueSATA || interface == api.PhysicalDriveAttrInterfaceValueSSSATA) {
        copyField(request.sMinimumEngineVersion, "0102", sizeof(request.sMinimumEngineVersion), ' ');
    } else if (interface == api.PhysicalDriveAttrInterfaceValueSAS ||
               interface == api.PhysicalDriveAttrInterfaceValueSSSAS) {
        copyField(request.sMinimumEngineVersion, "0101", sizeof(request.sMinimumEngineVersion), ' ');
    }

    const std::string model = requiredAttribute(device, api.PhysicalDriveAttrModel);
    // More than 8 characters are needed so that the product ID is not empty, which copyField would
    // refuse; e.g. a 16-character model gives 8 characters for the vendor and 8 for the product.
    if (model.size() <= kVendorIdWidth) {
        throw InvalidStringLengthException(kSourceFile, __LINE__)
            << "Invalid size of attribute model from disk: " << "There needs to be more than "
            << static_cast<uint32_t>(kVendorIdWidth) << " characters for vendor and product ID";
    }
    copyField(request.sDeviceVendorId, model, sizeof(request.sDeviceVendorId), ' ');
    copyField(request.sDeviceProductId, model.substr(kVendorIdWidth), sizeof(request.sDeviceProductId), ' ');
    copyField(request.sDeviceFWRevision, firmware, sizeof(request.sDeviceFWRevision), ' ');
    setSerialNumber(device, request.sDeviceSerialNumber);

    // The table follows the fixed request part with one slot of ddffInstructionSize per
    // instruction, and writeInstructions places the records by these two fields.
    request.dwInstructionOff = ddffRequestFixedSize;
    request.dwInstructionSize = ddffInstructionSize;
    writeRecord(ddffRequestOffset, request);
}

void SCPyrel::setSerialNumber(const hal::DeviceBase& device, char* target)
{
    hal::StorageApiInterface& api = *device.getInterface();
    uint8_t page[kSerialPageBufferSize] = {};
    std::string serial;
    const bool answered = api.SCSI_InquiryVPD(device.getId(), kUnitSerialNumberPage, page, sizeof(page));
    const uint32_t pageLength = (uint32_t{page[2]} << 8) | page[3];
    // The page is used only when the inquiry succeeded, its page code echoes kUnitSerialNumberPage
    // and its length in bytes 2 and 3 is under 64; the serial is read from byte 4 up to the first
    // zero byte or the end of the buffer.
    if (answered && page[1] == kUnitSerialNumberPage && pageLength < kSerialPageBufferSize - kSerialPageHeaderSize) {
        const uint8_t* text = page + kSerialPageHeaderSize;
        serial.assign(text, std::find(text, std::cend(page), uint8_t{0}));
    } else {
        serial = requiredAttribute(device, api.PhysicalDriveAttrSerialNumber);
        if (serial.size() < kSerialPadWidth) {
            // e.g. a 10-character serial gets 6 leading spaces to reach 16; longer serials stay as
            // they are.
            serial.insert(0, kSerialPadWidth - serial.size(), ' ');
        }
    }
    copyField(target, serial, sizeof(DDFF_REQUEST::sDeviceSerialNumber), '\0');
}

void SCPyrel::addInstructions(const hal::DeviceBase& device, ImageInterface& image, int32_t mode, bool immediate,
                              uint64_t maxFixedSize)
{
    // The first pass uses 32768-byte chunks; kModeDownloadSaveActivate, kModeActivateDeferred and
    // tables that fit within maxFixedSize keep its result.
    addImageInstructions(device, image, mode, immediate, kFirstChunkLimit);
    if (mode == kModeDownloadSaveActivate || mode == kModeActivateDeferred) {
        return;
    }
    if (ddffFixedAreaSize + uint64_t{ddffInstructionSize} * instructions.size() <= maxFixedSize) {
        return;
    }

    // Too many records: make the download chunks larger so that the table
    // fits, keeping every instruction that is not a download.
    const uint64_t room = maxFixedSize > ddffFixedAreaSize ? (maxFixedSize - ddffFixedAreaSize) / ddffInstructionSize : 0;
    uint64_t others = 0;
    // The whole list is dropped and rebuilt; others counts every record that is not a WRITE
    // BUFFER, and the rebuild queues these again.
    while (!instructions.empty()) {
        if (!isWriteBufferRecord(*instructions.back())) {
            ++others;
        }
        instructions.pop_back();
    }
    if (room <= others) {
        throw PyrelOverflowException(kSourceFile, __LINE__)
            << "No room for the download instructions within " << maxFixedSize << " bytes";
    }
    // Image bytes per free slot, rounded up to 512: e.g. 1,000,000 bytes with room 10 and others 5
    // gives 200000, rounded to 200192, which becomes the chunk limit of the second pass.
    const uint64_t chunk = (image.size() / (room - others) + kChunkGranule - 1) / kChunkGranule * kChunkGranule;
    // Zero when the image has fewer bytes than there are free slots, e.g. an empty image.
    if (chunk == 0) {
        throw PyrelOverflowException(kSourceFile, __LINE__)
            << "No download chunk fits the image of " << image.size() << " bytes";
    }
    addImageInstructions(device, image, mode, immediate, chunk);
}

void SCPyrel::addImageInstructions(const hal::DeviceBase& device, ImageInterface& image, int32_t mode,
                                   bool immediate, uint64_t chunkLimit)
{
    const hal::StorageApiInterface& api = *device.getInterface();
    const bool spc4 = stringToInt(requiredAttribute(device, api.PhysicalDriveAttrSPCRev), 10) == kSpc4Revision;
    const bool sata = requiredAttribute(device, api.PhysicalDriveAttrInterface).find("SATA") != std::string::npos;
    // TFWDL is read only for non-SATA drives; activate stays -1 unless the drive is SPC-4, and a
    // SATA drive then counts as 1.
    const bool tfwdl = !sata && stringToInt(requiredAttribute(device, api.PhysicalDriveAttrTFWDL), 10) != 0;
    int32_t activate = -1;
    if (spc4) {
        activate = sata ? 1 : stringToInt(requiredAttribute(device, api.PhysicalDriveAttrActivateUcode), 10);
    }

    auto requestSense = newInstruction<RequestSenseInstruction>();
    if (!requestSense) {
        throw FailedAllocMemoryException(kSourceFile, __LINE__);
    }
    // The REQUEST SENSE data takes the first getDataLength bytes of the data area; the downloads
    // start after it, and copyImage places the image at firstDataOffset to match.
    nextDataOffset = requestSense->getDataLength();
    firstDataOffset = nextDataOffset;
    queueInstruction(std::move(requestSense));

    const uint64_t length = image.size();
    hal::WriteBuffer writeBuffer(chunkLimit);
    uint64_t offset = 0;
    uint64_t remaining = length;
    while (remaining > 0) {
        const uint64_t chunkOffset = offset;
        const uint64_t chunkRemaining = remaining;
        // nextSegment builds this chunk's CDB in writeBuffer and returns the chunk's length; the
        // loop ends only when it has brought remaining to zero.
        const uint64_t chunk = writeBuffer.nextSegment(static_cast<uint8_t>(mode), offset, remaining, 0);
        auto download = newInstruction<WriteBufferInstruction>();
        if (!download) {
            throw FailedAllocMemoryException(kSourceFile, __LINE__)
                << "Failed to allocate memory for Scsi instruction (WriteBuffer)" << " for FW image +" << chunkOffset
                << " of size " << chunkRemaining;
        }
        download->setCdb(writeBuffer.getCdb(), writeBuffer.getCdbLength());
        download->setTimeout(kWriteBufferTimeout);
        download->setParameterFlags(kWriteBufferParameterFlags);
        // Chunks sit back to back: with a REQUEST SENSE length L and two 32768-byte chunks, they
        // start at L and at L + 32768.
        download->setDataOffset(nextDataOffset);
        download->setDataLength(static_cast<uint32_t>(chunk));
        const bool last = remaining == 0;
        // Only the last chunk carries the activation flags, and only when immediate is set and the
        // mode is one of the two save-and-activate modes, unless the drive is SPC-4 with activate
        // 2 or takes TFWDL.
        if (last && immediate && (mode == kModeDownloadSaveActivate || mode == kModeOffsetsSaveActivate) &&
            (!spc4 || activate != 2) && !tfwdl) {
            download->setFlags(kActivateFlags);
        }
        queueInstruction(std::move(download));
        nextDataOffset += static_cast<uint32_t>(chunk);
    }

    if (mode == kModeDownloadSaveActivate || mode == kModeOffsetsSaveActivate) {
        // SPC-4 drives whose activate value is not 1 get a bus device reset after the download,
        // preceded by a 10000 ms sleep unless the value is 2.
        if (spc4 && activate != 1) {
            if (activate != 2) {
                queueInstruction(newInstruction<CtrlSleepInstruction>(kResetSettleMs));
            }
            queueInstruction(newInstruction<CtrlBusDeviceResetInstruction>());
        }
    } else if (mode == kModeOffsetsSelectActivation || mode == kModeOffsetsDeferActivate) {
        // In these two modes a WRITE BUFFER in kModeActivateDeferred, with zero offset and length,
        // follows the chunks.
        uint64_t activationOffset = 0;
        uint64_t activationLength = 0;
        writeBuffer.nextSegment(kModeActivateDeferred, activationOffset, activationLength, 0);
        auto activation = newInstruction<WriteBufferInstruction>();
        if (!activation) {
            throw FailedAllocMemoryException(kSourceFile, __LINE__)
                << "Failed to allocate memory for Scsi instruction (WriteBuffer)" << " for activating FW with mode "
                << mode;
        }
        activation->setCdb(writeBuffer.getCdb(), writeBuffer.getCdbLength());
        activation->setTimeout(kWriteBufferTimeout);
        activation->setParameterFlags(immediate && !tfwdl ? kWriteBufferParameterFlags | kActivateFlags
                                                          : kWriteBufferParameterFlags);
        queueInstruction(std::move(activation));
    }

    // Every script ends with a 2000 ms sleep, START STOP UNIT and TEST UNIT READY; a failed
    // allocation here reaches queueInstruction as null and is thrown there.
    queueInstruction(newInstruction<CtrlSleepInstruction>(kRestartSettleMs));
    queueInstruction(newInstruction<StartStopUnitInstruction>());
    queueInstruction(newInstruction<TestUnitReadyInstruction>());

    DDFF_HEADER header = readRecord<DDFF_HEADER>(ddffHeaderOffset);
    // nextDataOffset now counts the REQUEST SENSE room plus every chunk, and growBuffer sizes the
    // data area from it.
    header.dwDataSize = nextDataOffset;
    writeRecord(ddffHeaderOffset, header);
}

} // namespace Ostrel
