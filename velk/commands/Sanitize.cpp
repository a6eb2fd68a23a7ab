/*
 * Works out whether a physical drive can be sanitized, by which methods and how long each takes,
 * and reports erase progress. The constructor picks one source: the enclosing controller's
 * identify data when the controller supports sanitize, or otherwise, when direct access is
 * allowed, the drive itself over ATA or SCSI according to its interface text. The SATA and SAS
 * paths both try vendor page 0xD0 first and fall back to standard data. GetEraseProgress follows
 * the same choice and writes only the outputs its source supports, leaving the others as the
 * caller set them.
 */
#include "velk/commands/Sanitize.h"

#include <algorithm>

#include "velk/commands/ATACommand.h"
#include "velk/commands/ControllerCommandTemplates.h"
#include "velk/commands/ControllerCommandTraits.h"
#include "velk/commands/ReplyFields.h"
#include "velk/commands/SCSIReadVPDPage.h"
#include "velk/commands/SCSIReportSupportedOpCodes.h"
#include "velk/commands/SCSIRequestSense.h"
#include "velk/commands/SCSISanitize.h"
#include "velk/commands/SendCommandAndPublishStatus.h"
#include "velk/core/Conversions.h"
#include "velk/core/DeviceFinder.h"
#include "velk/core/OperationReturn.h"
#include "velk/operations/identity/CapabilityMaskSwitches.h"
#include "velk/operations/identity/SanitizeAllowList.h"
#include "velk/schema/PhysicalDrive.h"
#include "velk/schema/SchemaAttributes.h"

namespace {

// Identify-physical-drive fields of the controller's sanitize support.
constexpr std::size_t kSanitizeFlags = 1866;
// These are two-byte little-endian times; the alternate field is used only when the first reads 0.
constexpr std::size_t kEstimatedTime = 1940;
constexpr std::size_t kAlternateEstimatedTime = 1942;
constexpr std::size_t kCryptoScrambleTime = 1944;

// The vendor sanitize page (VPD page or general-purpose log 0xD0).
constexpr uint8_t kVendorPage = 0xD0;
// The page is 4 header bytes plus the 0x38 (56) bytes that byte 3 of a valid page announces.
constexpr uint32_t kVendorPageLength = 60;
constexpr uint8_t kVendorPageValidLength = 0x38;

constexpr uint8_t kSanitizeOpcode = 0x48;
// The page-list reply is 4 header bytes plus at most 92 page codes, so the count taken from the
// reply is capped at 92 to stay inside the buffer.
constexpr uint32_t kVpdListLength = 96;
constexpr uint32_t kVpdListMaxCodes = 92;
constexpr uint32_t kVpdListTimeout = 15;
constexpr uint32_t kOpcodeReplyLength = 512;
constexpr uint32_t kLogPageLength = 512;
// Each log directory entry is 2 bytes, so log 0xD0's page count sits at byte 0x1A0 (416).
constexpr std::size_t kLogDirectoryVendorEntry = 2 * kVendorPage;
constexpr uint8_t kAtaAbort = 0x04;

// ATA returned registers.
constexpr std::size_t kRegError = 0;
constexpr std::size_t kRegCountHigh = 1;
constexpr std::size_t kRegCountLow = 2;
constexpr std::size_t kRegLba7_0 = 4;
constexpr std::size_t kRegLba15_8 = 6;
constexpr std::size_t kRegUpperFlags = 7;

uint16_t BigEndian16(const uint8_t* data)
{
    return static_cast<uint16_t>(ReadBigEndianField(data, 2));
}

uint32_t LittleEndian(const uint8_t* data, std::size_t size, std::size_t offset, std::size_t width)
{
    return static_cast<uint32_t>(ReadLittleEndianField(data, size, offset, width));
}

// A sanitize progress indication (0 to 65535) in percent, rounded.
uint16_t ProgressPercent(uint32_t progress)
{
    // For example, 32768 gives 50.0 + 0.5, which truncates to 50, and 65535 gives about 100.498,
    // which becomes 100.
    return static_cast<uint16_t>(progress * 100.0 / 65536.0 + 0.5);
}

void SetErasing(std::string& status, std::string& eraseStatus, std::string& pattern, uint16_t& percent,
                uint32_t progress)
{
    status = ATTR_VALUE_STATUS_ERASE_IN_PROGRESS;
    eraseStatus = ATTR_VALUE_ERASE_STATUS_ERASING;
    pattern = ATTR_VALUE_ERASE_PATTERN_SANITIZE_UNKNOWN;
    percent = ProgressPercent(progress);
}

// The erase pattern of a controller erase-state word.
const char* ErasePattern(uint16_t word)
{
    // Bits 5 to 7 pick a fixed pattern; values 4 and 5 fall through to bits 3 and 4, which name
    // the sanitize method. For example, word 0x0088 has bits 5 to 7 equal to 4 and bits 3 and 4
    // equal to 1, giving block erase.
    switch ((word >> 5) & 7) {
        case 0:
            return ATTR_VALUE_ERASE_PATTERN_1;
        case 1:
        case 7:
            return ATTR_VALUE_ERASE_PATTERN_2;
        case 2:
            return ATTR_VALUE_ERASE_PATTERN_3;
        case 3:
            return ATTR_VALUE_ERASE_PATTERN_4;
        case 6:
            return ATTR_VALUE_ERASE_PATTERN_UNMAP;
        default:
            break;
    }
    switch ((word >> 3) & 3) {
        case 0:
            return ATTR_VALUE_ERASE_PATTERN_CRYPTO_SCRAMBLE;
        case 1:
            return ATTR_VALUE_ERASE_PATTERN_BLOCK_ERASE;
        case 2:
            return ATTR_VALUE_ERASE_PATTERN_OVERWRITE;
        default:
            return ATTR_VALUE_ERASE_PATTERN_SANITIZE_UNKNOWN;
    }
}

bool IsSata(const std::string& interface)
{
    return interface == ATTR_VALUE_INTERFACE_SATA || interface == ATTR_VALUE_INTERFACE_SATA_SSD;
}

bool IsSas(const std::string& interface)
{
    return interface == ATTR_VALUE_INTERFACE_SAS || interface == ATTR_VALUE_INTERFACE_SAS_SSD;
}

}  // namespace

Sanitize::Sanitize(Schema::PhysicalDrive& drive)
    : driveHandle_(drive.GetSharedThis()),
      drive_(&drive),
      controller_(Core::FindEnclosingArrayController(driveHandle_)),
      deviceNumber_(drive.GetDeviceNumber()),
      controllerSanitize_(false),
      directSanitizeAllowed_(false),
      sanitizeSupported_(false),
      cryptoScrambleSupported_(false),
      blockEraseSupported_(false),
      overwriteSupported_(false),
      vendorPagePresent_(false),
      unrestrictedSupported_(false),
      estimatedTime_(0),
      cryptoScrambleEstimatedTime_(0)
{
    // Without an enclosing controller every capability stays false, and GetEraseProgress writes
    // nothing.
    if (!controller_) {
        return;
    }
    controllerSanitize_ = controller_->IsAttributeTrue(ATTR_NAME_CONTROLLER_SANITIZE_SUPPORTED);
    const std::string family = controller_->GetAttributeText(ATTR_NAME_CONTROLLER_FIRMWARE_FAMILY);
    // Direct access needs both switches on and one of the two named firmware families.
    directSanitizeAllowed_ = Operations::SanitizeSupportSwitch != 0 &&
                             (family == ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_BREVINO ||
                              family == ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_GRATCHEL) &&
                             Operations::DirectAccessSanitizeSupportSwitch != 0;
    // Controller sanitize takes precedence: when it is present the drive is never queried
    // directly, even if direct access is also allowed.
    if (controllerSanitize_) {
        ReadControllerCapabilities();
        return;
    }
    if (!directSanitizeAllowed_) {
        return;
    }
    const std::string interface = drive.GetAttributeText(ATTR_NAME_INTERFACE);
    // Any other interface leaves every capability false.
    if (IsSata(interface)) {
        ReadSataCapabilities(interface == ATTR_VALUE_INTERFACE_SATA_SSD);
    } else if (IsSas(interface)) {
        ReadSasCapabilities(interface == ATTR_VALUE_INTERFACE_SAS_SSD);
    }
}

Sanitize::~Sanitize() = default;

void Sanitize::ReadControllerCapabilities()
{
    SensePhysicalDriveCommand<IdentifyPhysicalDriveTrait, 1> identify(deviceNumber_);
    // The status published into this local is discarded; only whether the send succeeded matters
    // here.
    Core::OperationReturn scratch(ATTR_VALUE_STATUS_SUCCESS);
    if (!SendCommandAndPublishStatus(identify, static_cast<BMICDevice&>(*drive_), scratch)) {
        return;
    }
    const uint8_t* reply = identify.GetBuffer().bytes();
    const std::size_t size = identify.GetBuffer().byte_size();
    const uint32_t flags = LittleEndian(reply, size, kSanitizeFlags, 1);
    // A zero byte, or one with bit 7 set, leaves everything unsupported. Otherwise, for example,
    // 0x25 gives overwrite, crypto scramble and the vendor page.
    if (flags == 0 || (flags & 0x80) != 0) {
        return;
    }
    sanitizeSupported_ = true;
    overwriteSupported_ = (flags & 0x01) != 0;
    blockEraseSupported_ = (flags & 0x02) != 0;
    cryptoScrambleSupported_ = (flags & 0x04) != 0;
    unrestrictedSupported_ = (flags & 0x10) != 0;
    vendorPagePresent_ = (flags & 0x20) != 0;
    estimatedTime_ = static_cast<uint16_t>(LittleEndian(reply, size, kEstimatedTime, 2));
    if (estimatedTime_ == 0) {
        estimatedTime_ = static_cast<uint16_t>(LittleEndian(reply, size, kAlternateEstimatedTime, 2));
    }
    cryptoScrambleEstimatedTime_ = static_cast<uint16_t>(LittleEndian(reply, size, kCryptoScrambleTime, 2));
}

bool Sanitize::DecodeVendorPage(const uint8_t* page, bool solidState)
{
    // Byte 3 is the page length. Any value other than 0x38 rejects the page, and the caller falls
    // back to its standard queries.
    if (page[3] != kVendorPageValidLength) {
        return false;
    }
    vendorPagePresent_ = true;
    // Byte 42 holds the method bits: 0x08 crypto scramble, 0x02 overwrite, 0x04 block erase. Their
    // times are big-endian at bytes 32, 28 and 30, and bit 0 of bytes 48, 46 and 47 gives each
    // method's unrestricted exit.
    if (page[42] & 0x08) {
        cryptoScrambleSupported_ = true;
        cryptoScrambleEstimatedTime_ = BigEndian16(page + 32);
        unrestrictedSupported_ = unrestrictedSupported_ || (page[48] & 0x01) != 0;
    }
    // Overwrite counts only for a drive that is not solid-state and block erase only for one that
    // is, so at most one of them sets estimatedTime_.
    if (!solidState && (page[42] & 0x02)) {
        overwriteSupported_ = true;
        estimatedTime_ = BigEndian16(page + 28);
        unrestrictedSupported_ = unrestrictedSupported_ || (page[46] & 0x01) != 0;
    }
    if (solidState && (page[42] & 0x04)) {
        blockEraseSupported_ = true;
        estimatedTime_ = BigEndian16(page + 30);
        unrestrictedSupported_ = unrestrictedSupported_ || (page[47] & 0x01) != 0;
    }
    // A valid page with no method bit set still returns true, so the caller stops with sanitize
    // unsupported and never tries the fallback.
    sanitizeSupported_ = cryptoScrambleSupported_ || blockEraseSupported_ || overwriteSupported_;
    return true;
}

void Sanitize::ReadSasCapabilities(bool solidState)
{
    SCSIDevice& device = *drive_;
    uint8_t pages[kVpdListLength] = {};
    SCSIReadVPDPage pageList(pages, kVpdListLength, 0x00);
    pageList.SetCacheLookupDisabled(true);
    pageList.SetTimeout(kVpdListTimeout);
    bool hasVendorPage = false;
    // If the page-list read fails, hasVendorPage stays false and the method probes run.
    if (pageList.Send(device)) {
        // Bytes 2 and 3 give the list length, and the page codes start at byte 4.
        const uint32_t codes = std::min<uint32_t>(BigEndian16(pages + 2), kVpdListMaxCodes);
        hasVendorPage = std::find(pages + 4, pages + 4 + codes, kVendorPage) != pages + 4 + codes;
    }
    if (hasVendorPage) {
        uint8_t page[kVendorPageLength] = {};
        VPDPageD0 vendorPage(page);
        // A failed read and a rejected page both fall through to probing each method.
        if (vendorPage.Send(device) && DecodeVendorPage(page, solidState)) {
            return;
        }
    }
    struct Method {
        uint8_t serviceAction;
        bool Sanitize::*supported;
    };
    // Each entry probes SANITIZE with one service action and, when that action is supported, sets
    // the member its pointer names.
    static const Method methods[] = {
        {SCSISanitize::kCryptographicErase, &Sanitize::cryptoScrambleSupported_},
        {SCSISanitize::kBlockErase, &Sanitize::blockEraseSupported_},
        {SCSISanitize::kOverwrite, &Sanitize::overwriteSupported_},
    };
    for (const Method& method : methods) {
        uint8_t reply[kOpcodeReplyLength] = {};
        // Reporting option 2 asks about the one command given by the opcode and service action.
        SCSIReportSupportedOpCodes report(reply, kOpcodeReplyLength, kSanitizeOpcode, method.serviceAction, 2);
        // A SUPPORT value of 3 in the low bits of reply byte 1 means supported. Any other value,
        // or a failed send, skips that method and leaves its flag unchanged.
        if (!report.Send(device) || (reply[1] & 0x07) != 3) {
            continue;
        }
        sanitizeSupported_ = true;
        this->*method.supported = true;
        // Byte 5 is byte 1 of the returned command usage data, and bit 0x20 is where SCSISanitize
        // places the unrestricted-exit bit.
        if (reply[5] & 0x20) {
            unrestrictedSupported_ = true;
        }
    }
}

void Sanitize::ReadSataCapabilities(bool solidState)
{
    ATADevice& device = *drive_;
    uint8_t directory[kLogPageLength] = {};
    // This reads log 0x00, the log directory, page 0, one page.
    ATAReadLogExt readDirectory(0x00, 0, 1, directory, kLogPageLength);
    // A nonzero page count for log 0xD0 in the directory means the vendor log is present.
    if (readDirectory.Send(device) && LittleEndian(directory, kLogPageLength, kLogDirectoryVendorEntry, 2) != 0) {
        uint8_t page[kVendorPageLength] = {};
        ATAReadLogExt readPage(kVendorPage, 0, 1, page, kVendorPageLength);
        if (readPage.Send(device) && DecodeVendorPage(page, solidState)) {
            return;
        }
    }
    ATAIdentify identify;
    if (!identify.Send(device)) {
        return;
    }
    // Word 59, high byte: crypto scramble, overwrite and block erase supported.
    const uint8_t methods = identify.GetData()[119];
    cryptoScrambleSupported_ = (methods & 0x20) != 0;
    overwriteSupported_ = (methods & 0x40) != 0;
    blockEraseSupported_ = (methods & 0x80) != 0;
    sanitizeSupported_ = cryptoScrambleSupported_ || overwriteSupported_ || blockEraseSupported_;
    // Unrestricted exit is assumed whenever any method is supported, without a separate check.
    unrestrictedSupported_ = sanitizeSupported_;
}

bool Sanitize::IsWhitelistedDrive(const std::string& model) const
{
    // A drive that has the vendor page passes without any model check.
    if (vendorPagePresent_) {
        return true;
    }
    std::string text = model;
    // A model starting with "XQ " is compared with that prefix removed and the rest trimmed.
    if (text.rfind("XQ ", 0) == 0) {
        text = Common::Trim(text.substr(3));
    }
    // The list ends at its first empty entry, which the array must contain.
    for (const std::string* entry = Operations::SanitizeAllowList; !entry->empty(); ++entry) {
        if (text == *entry) {
            return true;
        }
    }
    return false;
}

void Sanitize::GetEraseProgress(std::string& status, std::string& eraseStatus, std::string& pattern,
                                uint16_t& percent)
{
    // The source choice is the constructor's: controller first, then direct access by interface,
    // otherwise nothing is written.
    if (controllerSanitize_) {
        GetEraseProgressFromController(status, eraseStatus, pattern, percent);
        return;
    }
    if (!directSanitizeAllowed_) {
        return;
    }
    const std::string interface = drive_->GetAttributeText(ATTR_NAME_INTERFACE);
    if (IsSata(interface)) {
        GetSataEraseProgress(status, eraseStatus, pattern, percent);
    } else if (IsSas(interface)) {
        GetSasEraseProgress(status, eraseStatus, pattern, percent);
    }
}

void Sanitize::GetEraseProgressFromController(std::string& status, std::string& eraseStatus, std::string& pattern,
                                              uint16_t& percent)
{
    SenseControllerCommand<SenseDriveEraseProgressTrait> command;
    if (!command.Send(static_cast<BMICDevice&>(*drive_))) {
        return;
    }
    const uint8_t* reply = command.GetBuffer().bytes();
    const std::size_t size = command.GetBuffer().byte_size();
    // The reply gives the offset of the first state word at byte 0, the word count at byte 8 and a
    // presence value at byte 16. A drive's word sits 2 bytes per device number past the first, so
    // offset 64 and device 5 give byte 74.
    const uint64_t firstWord = LittleEndian(reply, size, 0, 4);
    const uint32_t wordCount = LittleEndian(reply, size, 8, 2);
    const uint32_t present = LittleEndian(reply, size, 16, 4);
    const uint64_t at = firstWord + 2ull * deviceNumber_;
    // With no presence, a device number past the word count, or a word running past the reply, all
    // outputs are left untouched.
    if (present == 0 || deviceNumber_ >= wordCount || at + 2 > size) {
        return;
    }
    const uint16_t word = static_cast<uint16_t>(LittleEndian(reply, size, static_cast<std::size_t>(at), 2));
    // Bits 8 to 14 hold the percent. For example, word 0x3202 gives 50%, state 2 (erasing) and
    // pattern 1.
    percent = static_cast<uint16_t>((word >> 8) & 0x7F);
    status = ATTR_VALUE_STATUS_ERASE_IN_PROGRESS;
    eraseStatus = ATTR_VALUE_ERASE_STATUS_ERASING;
    // The low three bits give the state. States 0, 6 and 7 keep the erasing text without setting a
    // pattern, and only states 1 and 2 set one.
    switch (word & 7) {
        case 1:
            status = ATTR_VALUE_STATUS_QUEUED_FOR_ERASE;
            eraseStatus = ATTR_VALUE_ERASE_STATUS_QUEUED_FOR_ERASE;
            pattern = ErasePattern(word);
            break;
        case 2:
            pattern = ErasePattern(word);
            break;
        case 3:
            status = ATTR_VALUE_STATUS_ERASE_COMPLETED;
            eraseStatus = ATTR_VALUE_ERASE_STATUS_COMPLETED;
            break;
        case 4:
            status = ATTR_VALUE_STATUS_ERASE_FAILED;
            eraseStatus = ATTR_VALUE_ERASE_STATUS_FAILED;
            break;
        case 5:
            status = ATTR_VALUE_STATUS_ERASE_ABORTED;
            eraseStatus = ATTR_VALUE_ERASE_STATUS_ABORTED;
            break;
        default:
            break;
    }
}

void Sanitize::GetSataEraseProgress(std::string& status, std::string& eraseStatus, std::string& pattern,
                                    uint16_t& percent)
{
    ATADevice& device = *drive_;
    ATAGetSanitizeStatus command;
    // The returned registers are read whatever Send returns.
    command.Send(device);
    const uint8_t* registers = command.GetReturnedRegisters();
    // LBA bits 15 to 0 carry the 16-bit progress value.
    const uint32_t progress = static_cast<uint32_t>(registers[kRegLba15_8]) << 8 | registers[kRegLba7_0];
    // An aborted status command means the drive reports a failed sanitize.
    if (registers[kRegError] & kAtaAbort) {
        status = ATTR_VALUE_STATUS_ERASE_FAILED;
        eraseStatus = ATTR_VALUE_ERASE_STATUS_SANITIZE_FAILED;
        // A clear is tried only when bit 0 of the progress value is set and bit 4 is clear. If the
        // clear is also aborted, the failure is reported as restricted.
        if ((progress & 0x11) == 1) {
            ATAClearFailedSanitize clear;
            clear.Send(device);
            if (clear.GetReturnedRegisters()[kRegError] & kAtaAbort) {
                eraseStatus = ATTR_VALUE_ERASE_STATUS_RESTRICTED_SANITIZE_FAILED;
            }
        }
        return;
    }
    const uint8_t senseCode = command.GetRequest()->bSenseResponseCode;
    // With fixed-format sense, the drive counts as erasing only when flag 0x40 is set and progress
    // is not 0xFFFF; otherwise the outputs are left as they were.
    if (senseCode == 0x70 || senseCode == 0x71) {
        // Fixed-format sense keeps only a flag for the upper count byte.
        if ((registers[kRegUpperFlags] & 0x40) == 0 || progress == 0xFFFF) {
            return;
        }
        SetErasing(status, eraseStatus, pattern, percent, progress);
        return;
    }
    const uint32_t count = static_cast<uint32_t>(registers[kRegCountHigh]) << 8 | registers[kRegCountLow];
    // Count bit 15 means completed and bit 14 means in progress. With neither set, only the erase
    // status is written, as unknown, and status keeps the caller's value.
    if (count & 0x8000) {
        status = ATTR_VALUE_STATUS_OK;
        eraseStatus = ATTR_VALUE_ERASE_STATUS_COMPLETED;
    } else if ((count & 0x4000) == 0) {
        eraseStatus = ATTR_VALUE_ERASE_STATUS_UNKNOWN;
    } else {
        SetErasing(status, eraseStatus, pattern, percent, progress);
    }
}

void Sanitize::GetSasEraseProgress(std::string& status, std::string& eraseStatus, std::string& pattern,
                                   uint16_t& percent)
{
    SCSIDevice& device = *drive_;
    uint8_t sense[32] = {};
    SCSIRequestSense requestSense(sense, sizeof sense);
    // If REQUEST SENSE fails, the outputs are left untouched.
    if (!requestSense.Send(device)) {
        return;
    }
    // In fixed-format sense the key is the low nibble of byte 2, with ASC at byte 12 and ASCQ at
    // byte 13. For NOT READY 04/1B the progress value is big-endian at bytes 16 and 17.
    const uint8_t key = sense[2] & 0x0F;
    if (key == 0x02 && sense[12] == 0x04 && sense[13] == 0x1B) {
        SetErasing(status, eraseStatus, pattern, percent, BigEndian16(sense + 16));
        return;
    }
    // Only MEDIUM ERROR with ASC 0x31 and ASCQ 0x03 counts as a failed sanitize; any other sense
    // leaves the outputs alone.
    if (key != 0x03 || sense[12] != 0x31 || sense[13] != 0x03) {
        return;
    }
    status = ATTR_VALUE_STATUS_ERASE_FAILED;
    eraseStatus = ATTR_VALUE_ERASE_STATUS_SANITIZE_FAILED;
    uint8_t parameters[2] = {};
    // EXIT FAILURE MODE is sent without the unrestricted bit. SCSISanitize ignores the buffer and
    // length passed here.
    SCSISanitize exitFailureMode(parameters, sizeof parameters, SCSISanitize::kExitFailureMode, 0);
    Core::OperationReturn scratch(ATTR_VALUE_STATUS_SUCCESS);
    SendCommandAndPublishStatus(exitFailureMode, device, scratch);
    // ILLEGAL REQUEST with INVALID FIELD IN CDB (05/24/00) from the exit attempt marks the failure
    // as restricted.
    if (exitFailureMode.GetSenseKey() == 0x05 && exitFailureMode.GetASC() == 0x24 &&
        exitFailureMode.GetASCQ() == 0x00) {
        eraseStatus = ATTR_VALUE_ERASE_STATUS_RESTRICTED_SANITIZE_FAILED;
    }
}
