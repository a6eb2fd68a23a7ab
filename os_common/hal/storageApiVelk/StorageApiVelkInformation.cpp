// Device information commands of the bridge: standard and vital-product-data
// INQUIRY, MODE SENSE(10), the supported WRITE BUFFER modes, the controller's
// and a physical drive's identify blocks, and the ATA identify and log reads.
// Each holds the bridge lock while it looks the device up and sends; the log
// reads check their buffer and size before they take it.
#include <algorithm>
#include <array>
#include <cstring>

#include "os_common/generic/HexDump.h"
#include "os_common/generic/TextFunctions.h"
#include "os_common/hal/command/ataPassThrough16.h"
#include "os_common/hal/command/inquiry.h"
#include "os_common/hal/command/modeSense10.h"
#include "os_common/hal/command/reportSupportedOpCodes.h"
#include "os_common/hal/command/scsiRequestSupport.h"
#include "os_common/hal/storageApiVelk/StorageApiVelk.h"
#include "os_common/hal/storageApiVelk/StorageApiVelkLogLines.h"
#include "os_common/installer/InstallerGlobals.h"
#include "os_common/threads/CommonLock.h"
#include "velk/commands/ControllerCommandTemplates.h"
#include "velk/commands/ControllerCommandTraits.h"

namespace hal {

namespace {

// Allocation length of the standard INQUIRY, whatever the caller's buffer size.
constexpr uint32_t kInquiryBytes = 95;
// The reply length asked for the supported WRITE BUFFER modes, which is also the size of the
// scratch reply.
constexpr uint32_t kWriteBufferModesBytes = 44;
// Most bytes copied out of each identify reply; the caller's buffer must take this many.
constexpr uint32_t kIdentifyControllerBytes = 1024;
constexpr uint32_t kIdentifyPhysicalDriveBytes = 2560;
constexpr uint32_t kAtaBlockBytes = 512;

const char* const kIdentifyDevice = "hal::StorageApiVelk::ATA_IdentifyDevice";
const char* const kReadLogExt = "hal::StorageApiVelk::ATA_ReadLogExt";
const char* const kSmartReadLog = "hal::StorageApiVelk::ATA_SMARTReadLog";

std::string hex(uint64_t value)
{
    return toHexString(value, true);
}

// True only for a nonzero multiple of 512: 0 and 700 fail, 1024 passes.
bool wholeBlocks(uint32_t size)
{
    return size >= kAtaBlockBytes && size % kAtaBlockBytes == 0;
}

}  // namespace

// Reads a data-in descriptor over the drive's current command path. size enters as the buffer's
// capacity and leaves as the bytes moved, which is 0 after a failure because sendDriveCommand then
// leaves moved unwritten. Only a successful reply is dumped, and only its first 64 bytes at most.
bool StorageApiVelk::readDriveData(const std::string& id, DevicePtr drive, const CDBInterface& descriptor,
                                   uint8_t* buffer, uint32_t& size, const std::string& label)
{
    uint32_t transportCode = 0;
    const int path = getCommandPath(id, transportCode);
    uint32_t moved = 0;
    const bool read =
        sendDriveCommand(drive, path, transportCode, descriptor, DataIn, buffer, size, label, true, nullptr, &moved);
    size = moved;
    if (read) {
        logline::dumpReply(buffer, moved);
    }
    return read;
}

// Resolves a drive id to its controller parent and its device number text, both of which every
// controller command needs. The drive, its controller parent and a nonempty number attribute must
// all be found; controller may already be set when the call fails.
bool StorageApiVelk::findDriveController(const std::string& id, DevicePtr& controller, std::string& driveNumber)
{
    const DevicePtr drive = findLibraryDevice(id);
    if (!drive) {
        return false;
    }
    controller = findControllerParent(id);
    if (!controller) {
        return false;
    }
    driveNumber = readLibraryAttribute(drive, toLibraryName(PhysicalDriveAttrDeviceNumber));
    return !driveNumber.empty();
}

bool StorageApiVelk::SCSI_Inquiry(const std::string& id, uint8_t* buffer, uint32_t& size)
{
    CommonLock lock(this, true);
    const DevicePtr drive = findLibraryDevice(id);
    if (!drive) {
        return false;
    }
    Inquiry cdb;
    // Asks for 95 bytes of standard data (no VPD, page 0) regardless of size; size returns the
    // bytes moved.
    cdb.setup(kInquiryBytes, false, 0);
    // The caller's size is the buffer's capacity; the request builder
    // refuses one that cannot take the reply.
    return readDriveData(id, drive, cdb, buffer, size, "SCSI Inquiry");
}

// size is both the allocation length and the capacity; it is taken by value, so the caller learns
// nothing of the bytes moved.
bool StorageApiVelk::SCSI_ModeSense(const std::string& id, uint8_t pageCode, uint8_t subpageCode, uint8_t* buffer,
                                    uint32_t size)
{
    CommonLock lock(this, true);
    const DevicePtr drive = findLibraryDevice(id);
    if (!drive) {
        return false;
    }
    ModeSense10 cdb;
    cdb.setup(size, pageCode, subpageCode);
    std::string label = "SCSI Mode Sense, page 0x" + hex(pageCode);
    if (subpageCode != 0) {
        label += " subpage 0x" + hex(subpageCode);
    }
    return readDriveData(id, drive, cdb, buffer, size, label);
}

// Built like SCSI_ModeSense: size sets the VPD allocation length, and the moved count is dropped.
bool StorageApiVelk::SCSI_InquiryVPD(const std::string& id, uint8_t pageCode, uint8_t* buffer, uint32_t size)
{
    CommonLock lock(this, true);
    const DevicePtr drive = findLibraryDevice(id);
    if (!drive) {
        return false;
    }
    Inquiry cdb;
    cdb.setup(size, true, pageCode);
    return readDriveData(id, drive, cdb, buffer, size, "SCSI Inquiry VPD page 0x" + hex(pageCode));
}

// Returns false on every path. Only path 2 sends the request, into a scratch reply; any other path
// just logs that it skipped it.
bool StorageApiVelk::SCSI_ReportSupportedWriteBufferModes(const std::string& id)
{
    CommonLock lock(this, true);
    const DevicePtr drive = findLibraryDevice(id);
    if (!drive) {
        return false;
    }
    GetSupportedWriteBufferModes cdb;
    cdb.setup(kWriteBufferModesBytes);
    uint32_t transportCode = 0;
    if (getCommandPath(id, transportCode) == 2) {
        // Sent for the drive's sake only: the reply is never read.
        std::array<uint8_t, kWriteBufferModesBytes> reply{};
        sendDriveCommand(drive, 2, transportCode, cdb, DataIn, reply.data(), kWriteBufferModesBytes,
                         "SCSI Report Supported OpCodes (Write Buffer modes)", true, nullptr);
    } else if (Ostrel::engineeringLogPrinter != nullptr) {
        Ostrel::engineeringLogPrinter->printf(
            "Report Supported Operation Codes for Write Buffer mode field skipped & failed\n");
    }
    return false;
}

// id names the controller itself and is looked up directly, not as a drive. The caller's buffer
// must hold 1024 bytes; a shorter reply leaves the buffer's tail untouched.
bool StorageApiVelk::BMIC_IdentifyController(const std::string& id, uint8_t* buffer)
{
    if (buffer == nullptr) {
        return false;
    }
    CommonLock lock(this, true);
    const DevicePtr controller = findLibraryDevice(id);
    if (!controller) {
        return false;
    }
    SenseControllerCommand<IdentifyControllerTrait> command(0, 0);
    if (!readBmicCommand(controller, command, "Identify Controller")) {
        return false;
    }
    // The library enlarges the reply when the controller announces a longer
    // identify block; the caller's buffer takes the first 1024 bytes.
    const auto& reply = command.GetBuffer();
    std::memcpy(buffer, reply.bytes(), std::min<size_t>(reply.byte_size(), kIdentifyControllerBytes));
    return true;
}

// The drive's number text is parsed as decimal and cut to 16 bits. The caller's buffer must hold
// 2560 bytes, and a shorter reply fills only its start.
bool StorageApiVelk::BMIC_IdentifyPhysicalDrive(const std::string& id, uint8_t* buffer)
{
    if (buffer == nullptr) {
        return false;
    }
    CommonLock lock(this, true);
    DevicePtr controller;
    std::string number;
    if (!findDriveController(id, controller, number)) {
        return false;
    }
    const auto driveNumber = static_cast<uint16_t>(stringToInt(number, 10));
    SensePhysicalDriveCommand<IdentifyPhysicalDriveTrait, 0> command(driveNumber);
    if (!readBmicCommand(controller, command, "Identify Physical Drive (disk " + number + ")")) {
        return false;
    }
    const auto& reply = command.GetBuffer();
    const size_t copied = std::min<size_t>(reply.byte_size(), kIdentifyPhysicalDriveBytes);
    std::memcpy(buffer, reply.bytes(), copied);
    logline::dumpReply(buffer, copied);
    return true;
}

// The lock is held during the argument checks. Both checks run before the call refuses, so a null
// buffer with a small size logs two lines. Any size of 512 or more passes, and size returns the
// bytes moved.
bool StorageApiVelk::ATA_IdentifyDevice(const std::string& id, uint8_t* buffer, uint32_t& size)
{
    CommonLock lock(this, true);
    PrintInterface* const log = Ostrel::engineeringLogPrinter;
    bool usable = true;
    if (buffer == nullptr) {
        if (log != nullptr) {
            log->printf("%04d:%s:%s buffer address of 0 is not supported\n", __LINE__, __FILE__, kIdentifyDevice);
        }
        usable = false;
    }
    if (size < kAtaBlockBytes) {
        if (log != nullptr) {
            log->printf("%04d:%s:%s size (%d) must be 512\n", __LINE__, __FILE__, kIdentifyDevice,
                        static_cast<int>(size));
        }
        usable = false;
    }
    if (!usable) {
        return false;
    }
    const DevicePtr drive = findLibraryDevice(id);
    if (!drive) {
        return false;
    }
    ATAIdentifyDevice cdb;
    return readDriveData(id, drive, cdb, buffer, size, "ATA Identify Device");
}

bool StorageApiVelk::ATA_ReadLogExt(const std::string& id, uint8_t logAddress, uint16_t pageNumber,
                                    uint8_t* buffer, uint32_t& size)
{
    if (!logline::blockBufferUsable(__LINE__, __FILE__, buffer, size, kReadLogExt)) {
        return false;
    }
    ATAReadLogExt cdb;
    // Pages asked are size / 512; for example, 4096 bytes ask for 8 pages. The check above makes
    // that division exact.
    cdb.setup(logAddress, pageNumber, size / kAtaBlockBytes);
    CommonLock lock(this, true);
    const DevicePtr drive = findLibraryDevice(id);
    if (!drive) {
        return false;
    }
    const std::string label = "ATA ReadLogExt 0x" + hex(logAddress) + "/0x" + hex(pageNumber);
    return readDriveData(id, drive, cdb, buffer, size, label);
}

// Reading pages 0 to lastPage needs lastPage + 1 blocks, so lastPage 3 needs a size of at least
// 2048 and 1024 is refused. The page check runs only when the buffer is set and the size is whole
// blocks.
bool StorageApiVelk::ATA_SMARTReadLog(const std::string& id, uint8_t logAddress, uint8_t lastPage, uint8_t* buffer,
                                      uint32_t& size)
{
    PrintInterface* const log = Ostrel::engineeringLogPrinter;
    const unsigned thread = logline::threadId();
    bool usable = true;
    if (buffer == nullptr) {
        if (log != nullptr) {
            log->printf("%u:%04d:%s:%s buffer address of 0 is not supported\n", thread, __LINE__, __FILE__,
                        kSmartReadLog);
        }
        usable = false;
    }
    if (!wholeBlocks(size)) {
        if (log != nullptr) {
            log->printf("%u:%04d:%s:%s size (%d) is not an integral number of 512-byte blocks\n", thread, __LINE__,
                        __FILE__, kSmartReadLog, static_cast<int>(size));
        }
        usable = false;
    } else if (usable && size / kAtaBlockBytes < uint32_t{lastPage} + 1) {
        if (log != nullptr) {
            log->printf("%u:%04d:%s:%s size (%d) is not large enough for pages 0 to %d\n", thread, __LINE__, __FILE__,
                        kSmartReadLog, static_cast<int>(size), static_cast<int>(lastPage));
        }
        usable = false;
    }
    if (!usable) {
        return false;
    }
    ATASMARTReadLog cdb;
    // The block count sent is size / 512, which may exceed lastPage + 1.
    cdb.setup(logAddress, lastPage, size / kAtaBlockBytes);
    CommonLock lock(this, true);
    const DevicePtr drive = findLibraryDevice(id);
    if (!drive) {
        return false;
    }
    const std::string label = "ATA SMARTReadLog 0x" + hex(logAddress) + "/0x" + hex(lastPage);
    return readDriveData(id, drive, cdb, buffer, size, label);
}

}  // namespace hal
