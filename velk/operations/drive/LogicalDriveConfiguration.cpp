// The logical drive's configuration attributes, from its configuration reply
// (SENSE LOGICAL DRIVE CONFIGURATION) and its identification.
#include <array>
#include <cstdio>

#include "velk/core/Conversions.h"
#include "velk/core/DeviceFinder.h"
#include "velk/operations/FindDevicesUpward.h"
#include "velk/operations/controller/FlagAttribute.h"
#include "velk/operations/controller/ReplyFields.h"
#include "velk/operations/drive/CodeTexts.h"
#include "velk/operations/drive/LogicalDriveBlockCounts.h"
#include "velk/operations/drive/LogicalDriveIdentification.h"
#include "velk/operations/drive/PublishValue.h"
#include "velk/operations/drive/ReadLogicalDriveInfo.h"
#include "velk/schema/SchemaAttributes.h"

namespace Operations {

namespace {

// Configuration reply fields.
constexpr std::size_t kSignature = 0;
constexpr std::size_t kParityDistributionMode = 6;  // 7: several parity groups
constexpr std::size_t kFaultTolerance = 12;
constexpr std::size_t kFaultToleranceDrives = 14;
constexpr std::size_t kSpareModes = 26;  // bit 0 roaming spares
constexpr std::size_t kParityGroupCount = 29;
constexpr std::size_t kStripeSize = 50;
constexpr std::size_t kLockUp = 57;  // bit 0 potential stripe-size lock-up
constexpr std::size_t kSignatureOther = 58;
constexpr std::size_t kParityDistribution = 71;  // bits 0-1
constexpr std::size_t kParityShift = 72;
constexpr std::size_t kBootAndHidden = 73;  // bit 0 boot support disabled, bit 1 hidden
constexpr std::size_t kBackupTimestamp = 89;
constexpr std::size_t kDriveMix = 131;

// Only this value of the parity distribution mode byte publishes the parity group count.
constexpr uint8_t kSeveralParityGroups = 7;

// Codes other than these three publish the unknown parity shift text.
const CodeText kParityShifts[] = {
    {0x00, ATTR_VALUE_PARITY_SHIFT_EVERY_STRIPE},
    {0x04, ATTR_VALUE_PARITY_SHIFT_EVERY_16_STRIPES},
    {0x40, ATTR_VALUE_PARITY_SHIFT_NEVER},
};

// Indexed by bits 0-1 of the parity distribution byte, so the index is always 0 to 3 and stays
// inside these four entries.
constexpr std::array<const char*, 4> kParityDistributions = {
    ATTR_VALUE_PARITY_DISTRIBUTION_LEFT_ASYMMETRIC, ATTR_VALUE_PARITY_DISTRIBUTION_RIGHT_ASYMMETRIC,
    ATTR_VALUE_PARITY_DISTRIBUTION_LEFT_SYMMETRIC, ATTR_VALUE_PARITY_DISTRIBUTION_RIGHT_SYMMETRIC};

// Parity layouts belong to every level but the striped and mirrored ones.
bool HasParity(const std::string& raid)
{
    // Compares the text that RaidLevelText produced, so any level spelled differently from these
    // four counts as having parity.
    return raid != ATTR_VALUE_RAID_0 && raid != ATTR_VALUE_RAID_1 && raid != ATTR_VALUE_RAID_10 &&
           raid != ATTR_VALUE_RAID_1E;
}

// Packed as bits 0-5 minute, 6-10 hour, 11-15 day, 16-19 month, 20-31 year.
std::string BackupTimestampText(uint32_t packed)
{
    char text[32];
    // Fields are printed as packed, with no range check, so the month can print as high as 15 and
    // the hour as high as 31. The year is at most 4095, so the longest text, 16 characters, fits
    // the 32-byte buffer.
    std::snprintf(text, sizeof text, "%u-%02u-%02u %02u:%02u", packed >> 20, (packed >> 16) & 0x0Fu,
                  (packed >> 11) & 0x1Fu, (packed >> 6) & 0x1Fu, packed & 0x3Fu);
    return text;
}

// An encrypted drive on an accelerated I/O path of a controller that cannot
// mix encrypted and plain drives there. The drive's encryption is the one
// the previous read left.
void PublishEncryptionMixingWarning(Schema::LogicalDrive& drive)
{
    // Removed first, so the warning from an earlier read goes away when any condition fails or
    // when no parent array or controller is found.
    drive.RemoveAttribute(ATTR_NAME_ENCRYPTION_ZOLMAR_MIXING_WARNING);
    const Common::shared_ptr<Core::Device> self = drive.GetSharedThis();
    const Core::DeviceFinder::DeviceList arrays = FindParentArrays(self);
    const Common::shared_ptr<Core::Device> controller = Core::FindEnclosingArrayController(self);
    if (arrays.size() == 0 || !controller) {
        return;
    }
    // Only the first parent array's acceleration mode is checked. The controller must carry the
    // mixing-supported flag with its false text, so a controller without that attribute gives no
    // warning.
    if ((*arrays.begin())->HasAttributeValue(ATTR_NAME_ACCELERATION_MODE, ATTR_VALUE_ACCELERATION_MODE_ACCELERATED_IO_PATH) &&
        drive.HasAttributeValue(ATTR_NAME_LOGICAL_DRIVE_ENCRYPTION, ATTR_VALUE_LOGICAL_DRIVE_ENCRYPTION_ON) &&
        controller->HasAttributeValue(ATTR_NAME_ENCRYPTION_ZOLMAR_MIXING_SUPPORTED,
                                      FlagValue(ATTR_NAME_ENCRYPTION_ZOLMAR_MIXING_SUPPORTED, false))) {
        PublishFlag(drive, ATTR_NAME_ENCRYPTION_ZOLMAR_MIXING_WARNING, true);
    }
}

}  // namespace

// Reads each field at a fixed offset of the configuration reply. The RAID level, data offset and
// parity layout come from helpers. Identification is published before the backup timestamp, the
// spare rebuild mode and the encryption mixing warning.
void ReadLogicalDriveInfo::PublishConfigurationInfo(Schema::LogicalDrive& drive, ConfigReply config)
{
    PublishValue(drive, ATTR_NAME_SIGNATURE, Common::NumberToString<unsigned int>(ReplyWord(config, kSignature)));
    PublishValue(drive, ATTR_NAME_SIGNATURE_OTHER,
                 Common::NumberToString<unsigned int>(ReplyWord(config, kSignatureOther)));
    const uint8_t bootAndHidden = ReplyByte(config, kBootAndHidden);
    PublishFlag(drive, ATTR_NAME_IS_VOLUME_HIDDEN, Bit(bootAndHidden, 1));
    // Only a drive mix byte of exactly 1 sets the flag; every other value publishes it as false.
    PublishFlag(drive, ATTR_NAME_DRIVE_MIX, ReplyByte(config, kDriveMix) == 1);

    const uint8_t parityMode = ReplyByte(config, kParityDistributionMode);
    const uint16_t faultToleranceDrives = ReplyShort(config, kFaultToleranceDrives);
    // The RAID text depends on three fields together: the fault tolerance byte, the parity mode
    // and the fault tolerance drive count.
    const std::string raid =
        Schema::LogicalDrive::RaidLevelText(ReplyByte(config, kFaultTolerance), parityMode, faultToleranceDrives);
    PublishValue(drive, ATTR_NAME_RAID, raid);

    // Removed before the conditional publish, so a drive no longer in several-group mode drops a
    // count left by an earlier read.
    drive.RemoveAttribute(ATTR_NAME_PARITY_GROUP_COUNT);
    if (parityMode == kSeveralParityGroups) {
        PublishValue(drive, ATTR_NAME_PARITY_GROUP_COUNT, Core::AttributeValue(ReplyByte(config, kParityGroupCount)));
    }
    PublishValue(drive, ATTR_NAME_STRIPE_SIZE, Common::UShortToString(ReplyShort(config, kStripeSize)));
    // ReadBlockCounts pads a short reply with zeros, so the offset is never read past the reply's
    // end.
    PublishValue(drive, ATTR_NAME_DATA_OFFSET, Common::UInt64ToString(ReadBlockCounts(drive, config).dataOffset));
    PublishValue(drive, ATTR_NAME_DRIVES_FOR_FAULT_TOLERANCE, Common::UShortToString(faultToleranceDrives));

    // Both parity attributes are removed first, so a level without parity keeps neither from an
    // earlier read.
    drive.RemoveAttribute(ATTR_NAME_PARITY_SHIFT);
    drive.RemoveAttribute(ATTR_NAME_PARITY_DISTRIBUTION);
    if (HasParity(raid)) {
        PublishValue(drive, ATTR_NAME_PARITY_SHIFT, TextOfCode(ReplyByte(config, kParityShift), kParityShifts, ATTR_VALUE_PARITY_SHIFT_UNKNOWN));
        PublishValue(drive, ATTR_NAME_PARITY_DISTRIBUTION,
                     kParityDistributions[ReplyByte(config, kParityDistribution) & 0x03u]);
    }
    PublishValue(drive, ATTR_NAME_BOOT_SUPPORT,
                 Bit(bootAndHidden, 0) ? ATTR_VALUE_BOOT_SUPPORT_DISABLED : ATTR_VALUE_BOOT_SUPPORT_ENABLED);
    // AddState only adds; a clear bit leaves the drive's states as they are.
    if (Bit(ReplyByte(config, kLockUp), 0)) {
        drive.AddState(ATTR_VALUE_STATE_POTENTIAL_STRIPE_SIZE_LOCK_UP);
    }

    PublishLogicalDriveIdentification(drive);

    const uint32_t backup = ReplyWord(config, kBackupTimestamp);
    // A zero word publishes no timestamp. Unlike the parity attributes, a timestamp from an
    // earlier read is not removed first.
    if (backup != 0) {
        PublishValue(drive, ATTR_NAME_BACKUP_TIMESTAMP, BackupTimestampText(backup));
    }
    PublishValue(drive, ATTR_NAME_SPARE_REBUILD_MODE,
                 Bit(ReplyByte(config, kSpareModes), 0) ? ATTR_VALUE_SPARE_REBUILD_MODE_ROAMING
                                                        : ATTR_VALUE_SPARE_REBUILD_MODE_DEDICATED);
    PublishEncryptionMixingWarning(drive);
}

}  // namespace Operations
