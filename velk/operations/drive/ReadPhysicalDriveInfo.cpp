// The physical-drive read's visit: one identify through the enclosing
// controller, the publishing steps in their order, and the drive's status.
#include "velk/operations/drive/ReadPhysicalDriveInfo.h"

#include "velk/commands/Sanitize.h"
#include "velk/core/DeviceFinder.h"
#include "velk/operations/FindParentController.h"
#include "velk/operations/OperationConstants.h"
#include "velk/operations/controller/FlagAttribute.h"
#include "velk/operations/controller/ReplyFields.h"
#include "velk/operations/drive/PublishValue.h"
#include "velk/operations/identity/CapabilityMaskSwitches.h"
#include "velk/schema/SchemaAttributes.h"

namespace Operations {

namespace {

// Identify fields of the status.
constexpr std::size_t kBlockCount = 4;
// When the 32-bit count at byte 4 equals this all-ones value and the controller supports drives
// beyond 2 TiB, BlockCount reads the real count as a 64-bit value at byte 122 instead.
constexpr uint32_t kBlockCountBeyond32Bits = 0xFFFFFFFF;
constexpr std::size_t kLargeBlockCount = 122;
constexpr std::size_t kFailureReason = 102;
constexpr uint8_t kPredictiveSpareActivation = 0x37;
constexpr std::size_t kStateFlags = 103;        // bits 0 and 1: the drive is not failed
constexpr std::size_t kConditionFlags = 104;    // bits 0-3: predictive-failure conditions
constexpr std::size_t kSupportCode = 1221;      // 0: supported
constexpr std::size_t kExtendedFlags = 1222;    // bit 4 erase in progress, bits 9 and 10 wear-out
// Byte offset of a 16-bit field that ReadIdentifiedDrive compares with 512 to decide whether the
// drive may join an array.
constexpr std::size_t kBlockSize = 2;
constexpr uint16_t kExtendedEraseInProgress = 1u << 4;
constexpr uint16_t kExtendedWearOut = (1u << 9) | (1u << 10);
constexpr uint16_t kStandardBlockSize = 512;

// Attributes that a step publishes only under a condition, cleared first so
// that each is present exactly when this pass published it.
const char* const kConditionalAttributes[] = {
    ATTR_NAME_ERASE_STATUS,           ATTR_NAME_ERASE_PATTERN,
    ATTR_NAME_ERASE_PERCENT_COMPLETE, ATTR_NAME_SANITIZE_ESTIMATED_TIME,
    ATTR_NAME_SANITIZE_CRYPTO_SCRAMBLE_ESTIMATED_TIME, ATTR_NAME_ZMX_SUPPORT,
    ATTR_NAME_CURRENT_TEMPERATURE,    ATTR_NAME_TEMPERATURE_THRESHOLD,
    ATTR_NAME_MAXIMUM_TEMPERATURE,    ATTR_NAME_BOOT_TARGET};

// False whenever no enclosing controller was found, so every step gated on a controller flag is
// skipped for such a drive.
bool ControllerFlag(const ReadPhysicalDriveInfo::DriveVisit& visit, const std::string& name)
{
    return visit.enclosing && IsFlagTrue(*visit.enclosing, name);
}

// Read from the identify reply, so after a failed identify this is 0 from the zero-filled buffer.
uint8_t SupportCode(const ReadPhysicalDriveInfo::DriveVisit& visit)
{
    return ReplyByte(visit.identify, kSupportCode);
}

// The status of a drive whose identify failed, or that reports itself failed.
const char* FailedStatus(const ReadPhysicalDriveInfo::DriveVisit& visit)
{
    // Only byte 102 separates the two failed statuses; a zero-filled reply has 0 there and gives
    // the plain failed status.
    return ReplyByte(visit.identify, kFailureReason) == kPredictiveSpareActivation
               ? ATTR_VALUE_STATUS_FAILED_DUE_TO_PSA
               : ATTR_VALUE_STATUS_FAILED;
}

// Called only for codes 6 and 7 in ReadIdentifiedDrive and for codes 1-5 or 8 and above in
// DeriveDriveStatus, so the support text is never published for code 0.
void PublishSupport(ReadPhysicalDriveInfo::DriveVisit& visit)
{
    PublishValue(visit.drive, ATTR_NAME_ZMX_SUPPORT, Schema::PhysicalDrive::ZmxSupportText(SupportCode(visit)));
}

uint64_t BlockCount(const ReadPhysicalDriveInfo::DriveVisit& visit)
{
    const uint32_t count = ReplyWord(visit.identify, kBlockCount);
    // Example: a reply of 0xFFFFFFFF with large-drive support reads the quad at byte 122; without
    // that support the value 4294967295 itself becomes the block count.
    if (visit.largeDrives && count == kBlockCountBeyond32Bits) {
        return ReplyQuad(visit.identify, kLargeBlockCount);
    }
    return count;
}

// What a successful identify adds: the erase state, the status and the
// identity, the flags and the drive-type overrides.
void ReadIdentifiedDrive(ReadPhysicalDriveInfo::DriveVisit& visit, Sanitize& sanitize)
{
    // Must be set before DeriveDriveStatus, which reports a size-not-valid status for a count of
    // 0.
    visit.blockCount = BlockCount(visit);
    // The drive-side erase step may set eraseRunning; it is reset and the attribute removed first
    // so DeriveDriveStatus sees only what this pass found.
    visit.drive.RemoveAttribute(ATTR_NAME_SANITIZE_ERASE_RUNNING);
    visit.eraseRunning = false;
    ReadPhysicalDriveInfo::PublishDriveEraseProgress(visit, sanitize);
    ReadPhysicalDriveInfo::DeriveDriveStatus(visit);
    const uint8_t support = SupportCode(visit);
    // Codes 6 and 7 mark the drive unsupported for RAID but still reach DeriveDriveStatus's later
    // checks, since its not-supported branch covers only 1-5 and 8 and above.
    if (support == 6 || support == 7) {
        PublishValue(visit.drive, ATTR_NAME_DRIVE_TYPE, ATTR_VALUE_DRIVE_TYPE_UNSUPPORTED_FOR_RAID);
        PublishSupport(visit);
    }
    ReadPhysicalDriveInfo::PublishIdentity(visit);
    ReadPhysicalDriveInfo::PublishMultiDomainStatus(visit);
    ReadPhysicalDriveInfo::PublishUnsupportedConfigMember(visit);
    ReadPhysicalDriveInfo::PublishTemperatures(visit);
    ReadPhysicalDriveInfo::PublishRapidParityInitialization(visit);
    // The switch is read on every visit, so changing it takes effect at the next re-enumeration.
    if (ReadDriveControllerInfoSwitch != 0) {
        ReadPhysicalDriveInfo::PublishCreatingControllerInfo(visit);
    }
    // A usable drive with blocks other than 512 bytes or shingled recording
    // cannot join an array.
    const bool usable = (ReplyByte(visit.identify, kStateFlags) & 0x01) != 0;
    // Only bit 0 counts here, while DeriveDriveStatus accepts bit 0 or 1. Example: support code 0,
    // bit 0 set and a block size of 4096 marks the drive unsupported for RAID. smrText comes from
    // PublishInterfaceAttributes, which runs earlier in visit.
    if (usable && support == 0 &&
        (ReplyShort(visit.identify, kBlockSize) != kStandardBlockSize ||
         visit.smrText != ATTR_VALUE_SHINGLED_MAGNETIC_RECORDING_SUPPORT_NONE)) {
        visit.drive.AddAttribute(Common::pair<std::string, Core::AttributeValue>(
            ATTR_NAME_DRIVE_TYPE, Core::AttributeValue(std::string(ATTR_VALUE_DRIVE_TYPE_UNSUPPORTED_FOR_RAID))));
    }
}

}  // namespace

ReadPhysicalDriveInfo::ReadPhysicalDriveInfo() : Core::DeviceOperation(7) {}

ReadPhysicalDriveInfo::~ReadPhysicalDriveInfo() = default;

std::string ReadPhysicalDriveInfo::GetName() const
{
    return "OPERATION_READ_PHYSICAL_DRIVE_INFO";
}

int ReadPhysicalDriveInfo::GetKind() const
{
    return KIND_READ;
}

Core::OperationReturn ReadPhysicalDriveInfo::visit(Schema::PhysicalDrive& drive)
{
    // Without this, a value published by a previous pass would stay on the drive after the
    // condition that produced it has gone.
    for (const char* name : kConditionalAttributes) {
        drive.RemoveAttribute(name);
    }
    DriveVisit visit{drive};
    const Common::shared_ptr<Core::Device> above = drive.GetParent();
    // A drive without a parent keeps both controllers null; it is never identified and reads as
    // failed.
    if (above) {
        visit.parent = FindParentController(above);
        visit.enclosing = Core::FindEnclosingArrayController(above);
    }
    // Read before the identify because BlockCount needs it to choose between the 32-bit and 64-bit
    // counts.
    visit.largeDrives = ControllerFlag(visit, ATTR_NAME_GREATER_THAN_2TIB_PHYSICAL_DRIVES_SUPPORTED);

    // Without an array controller above it the drive cannot be identified:
    // its reply stays zero-filled and the drive reads as failed.
    visit.identify = Common::copy_ptr<unsigned char>::ZeroFilled(Schema::PhysicalDrive::kIdentifySize);
    // identified stays false without an enclosing controller, and the zero-filled reply is kept.
    if (visit.enclosing) {
        visit.identified = Schema::PhysicalDrive::ReadIdentifyPhysicalDrive(visit.enclosing, drive,
                                                                            drive.GetDeviceNumber(), visit.identify)
                               .IsSuccess();
    }

    // Runs first because it fills interfaceText, which the gas-gauge check below reads, and
    // smrText, which ReadIdentifiedDrive reads.
    PublishInterfaceAttributes(visit);
    if (ControllerFlag(visit, ATTR_NAME_DRIVE_AND_CARRIER_AUTHENTICATION_SUPPORT)) {
        PublishAuthenticationStatus(visit);
    }
    // The gas gauge is published only for SATA or SAS SSD interfaces, and only when the controller
    // reports support.
    if (ControllerFlag(visit, ATTR_NAME_GASGAUGE_SUPPORTED) &&
        (visit.interfaceText == ATTR_VALUE_INTERFACE_SATA_SSD || visit.interfaceText == ATTR_VALUE_INTERFACE_SAS_SSD)) {
        PublishGasGauge(visit);
    }
    if (ControllerFlag(visit, ATTR_NAME_ENCRYPTION_ENABLED)) {
        PublishEncryptionState(visit);
    }
    PublishWriteBufferModes(visit);
    PublishDriveExposure(visit);
    PublishDriveUniqueId(visit);
    if (ControllerFlag(visit, ATTR_NAME_HBA_MIXED_MODE_SUPPORTED)) {
        PublishPortMode(visit);
    }
    // One Sanitize object serves both the support step and the drive erase-progress step in
    // ReadIdentifiedDrive.
    Sanitize sanitize(drive);
    PublishSanitizeSupport(visit, sanitize);
    PublishLocation(visit);
    PublishMultiDomainPaths(visit);
    PublishMnpStatistics(visit);

    // After a failed identify only the failed status is published; identity, temperatures and the
    // other identified-only steps are skipped.
    if (visit.identified) {
        ReadIdentifiedDrive(visit, sanitize);
    } else {
        PublishValue(drive, ATTR_NAME_STATUS, FailedStatus(visit));
    }
    // Runs in both branches, so the boot target is published whether or not the identify
    // succeeded.
    PublishBootTarget(visit);
    // Success is returned in every case; failures show only in the drive's attributes.
    return Core::OperationReturn(ATTR_VALUE_STATUS_SUCCESS);
}

// Checks run in a fixed order and the first match wins. A status of 0 in bits 0-1 without an erase
// means failed. Wear-out requires both bits 9 and 10, so 0x0200 alone falls through. The two erase
// branches publish no status, and because the status attribute is not cleared at the start of
// visit, it keeps its earlier value. For the condition test, 0x07 gives predictive failure (bits 0
// and 2 plus bit 1), while 0x05 does not.
void ReadPhysicalDriveInfo::DeriveDriveStatus(DriveVisit& visit)
{
    const uint8_t state = ReplyByte(visit.identify, kStateFlags);
    const uint8_t condition = ReplyByte(visit.identify, kConditionFlags);
    const uint16_t extended = ReplyShort(visit.identify, kExtendedFlags);
    const uint8_t support = SupportCode(visit);
    const bool erasing = (extended & kExtendedEraseInProgress) != 0;
    const char* status = nullptr;
    if ((state & 0x03) == 0 && !erasing) {
        status = FailedStatus(visit);
    } else if ((extended & kExtendedWearOut) == kExtendedWearOut) {
        status = ATTR_VALUE_STATUS_PREDICTIVE_FAILURE;
    } else if ((support >= 1 && support <= 5) || support >= 8) {
        PublishValue(visit.drive, ATTR_NAME_STATUS, ATTR_VALUE_STATUS_NOT_SUPPORTED);
        PublishSupport(visit);
        return;
    } else if (IsFlagTrue(visit.drive, ATTR_NAME_TRANSIENT_DATA_DRIVE)) {
        status = ATTR_VALUE_STATUS_TRANSIENT_DATA_DRIVE;
    } else if (erasing) {
        if (!visit.eraseRunning) {
            PublishControllerEraseProgress(visit);
        }
        return;
    } else if (visit.eraseRunning) {
        return;
    } else if ((condition & 0x05) == 0x05 && (condition & 0x0A) != 0) {
        status = ATTR_VALUE_STATUS_PREDICTIVE_FAILURE;
    } else if (visit.blockCount != 0) {
        status = ATTR_VALUE_STATUS_OK;
    } else {
        status = ATTR_VALUE_STATUS_SIZE_NOT_VALID;
    }
    PublishValue(visit.drive, ATTR_NAME_STATUS, status);
}

}  // namespace Operations
