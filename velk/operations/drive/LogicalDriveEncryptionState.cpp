/*
 * Publishes a logical drive's encryption state from its status reply. The on or off value is
 * always published. For an encrypted drive that a fresh configuration read does not show as an SSD
 * cache volume, it also publishes five key and rekey flags from bits 1-5 of one byte. When the
 * reply's valid length reaches the data key byte, it publishes the volatile data key flags and
 * status as well. RemoveLogicalDriveEncryption clears the same attributes, and it shares the flag
 * name table so the two stay in step.
 */
#include "velk/operations/drive/LogicalDriveEncryptionState.h"

#include <cstdint>

#include "velk/commands/LogicalDriveCommand.h"
#include "velk/commands/SendCommandAndPublishStatus.h"
#include "velk/operations/controller/FlagAttribute.h"
#include "velk/operations/controller/ReplyFields.h"
#include "velk/operations/drive/PublishValue.h"
#include "velk/operations/drive/SsdCacheVolume.h"
#include "velk/schema/SchemaAttributes.h"

namespace Operations {

namespace {

// Status reply.
constexpr std::size_t kEncryptionFlags = 1026;  // bit 0 encrypted, bits 1-5 the flags below
constexpr std::size_t kValidLength = 1044;
constexpr std::size_t kDataKeyFlags = 1051;
// The first offset past the data key flags byte at 1051. The valid length must reach it for that
// byte to lie inside the reply.
constexpr uint32_t kLengthWithDataKeys = 1052;

// Bits 1 to 5 of the encryption flags byte.
const char* const kEncryptionFlagNames[] = {
    ATTR_NAME_LOGICAL_DRIVE_ENCRYPTION_KEYWAIT,        ATTR_NAME_LOGICAL_DRIVE_ENCRYPTION_REKEY_WAIT,
    ATTR_NAME_LOGICAL_DRIVE_ENCRYPTION_REKEY_RUNNING,  ATTR_NAME_LOGICAL_DRIVE_ENCRYPTION_ENCODE_WAITING,
    ATTR_NAME_LOGICAL_DRIVE_ENCRYPTION_ENCODE_RUNNING,
};

// Bits 2-4 of the data key flags byte.
const char* VolatileKeyStatus(uint8_t flags)
{
    // Bits 2-4 give values 0 to 7; 0 and 5 to 7 all read as no operation.
    switch ((flags >> 2) & 7u) {
        case 1:
            return ATTR_VALUE_LOGICAL_DRIVE_ENCRYPTION_DATA_KEYS_VOLATILE_STATUS_BACKUP_IN_PROGRESS;
        case 2:
            return ATTR_VALUE_LOGICAL_DRIVE_ENCRYPTION_DATA_KEYS_VOLATILE_STATUS_BACKUP_AND_SET_IN_PROGRESS;
        case 3:
            return ATTR_VALUE_LOGICAL_DRIVE_ENCRYPTION_DATA_KEYS_VOLATILE_STATUS_RESTORE_IN_PROGRESS;
        case 4:
            return ATTR_VALUE_LOGICAL_DRIVE_ENCRYPTION_DATA_KEYS_VOLATILE_STATUS_DELETE_IN_PROGRESS;
        default:
            return ATTR_VALUE_LOGICAL_DRIVE_ENCRYPTION_DATA_KEYS_VOLATILE_STATUS_NO_OP;
    }
}

// A configuration that cannot be read counts as no SSD cache volume.
bool IsReadAsSsdCacheVolume(Schema::LogicalDrive& drive)
{
    SenseLogicalDriveCommand<SenseLogicalDriveConfigurationTrait> configuration(drive.GetDriveNumber());
    // Starts as success, so the outcome that SendCommandAndPublishStatus leaves in result decides
    // whether the buffer is examined at all.
    Core::OperationReturn result(ATTR_VALUE_STATUS_SUCCESS);
    SendCommandAndPublishStatus(configuration, drive, result);
    return result.IsSuccess() && IsSsdCacheVolume(configuration.GetBuffer());
}

}  // namespace

void RemoveLogicalDriveEncryption(Schema::LogicalDrive& drive)
{
    drive.RemoveAttribute(ATTR_NAME_LOGICAL_DRIVE_ENCRYPTION);
    for (const char* name : kEncryptionFlagNames) {
        drive.RemoveAttribute(name);
    }
    drive.RemoveAttribute(ATTR_NAME_LOGICAL_DRIVE_ENCRYPTION_DATA_KEYS_VOLATILE);
    drive.RemoveAttribute(ATTR_NAME_LOGICAL_DRIVE_ENCRYPTION_DATA_KEYS_VOLATILE_BACKUP);
    drive.RemoveAttribute(ATTR_NAME_LOGICAL_DRIVE_ENCRYPTION_DATA_KEYS_VOLATILE_STATUS);
}

void PublishLogicalDriveEncryption(Schema::LogicalDrive& drive, const Common::copy_ptr<_LOGICAL_DRIVE_STATUS>& status)
{
    const uint8_t flags = ReplyByte(status, kEncryptionFlags);
    const bool encrypted = Bit(flags, 0);
    PublishValue(drive, ATTR_NAME_LOGICAL_DRIVE_ENCRYPTION,
                 encrypted ? ATTR_VALUE_LOGICAL_DRIVE_ENCRYPTION_ON : ATTR_VALUE_LOGICAL_DRIVE_ENCRYPTION_OFF);
    const bool cacheVolume = IsReadAsSsdCacheVolume(drive);
    if (!encrypted || cacheVolume) {
        return;
    }
    // The flag names are in bit order, so this counter walks bits 1 to 5 alongside them.
    unsigned bit = 1;
    for (const char* name : kEncryptionFlagNames) {
        PublishFlag(drive, name, Bit(flags, bit++));
    }
    // A reply too short for the data key byte stops here. Data key attributes from an earlier read
    // then stay unless the caller removed them.
    if (ReplyWord(status, kValidLength) < kLengthWithDataKeys) {
        return;
    }
    const uint8_t keys = ReplyByte(status, kDataKeyFlags);
    PublishFlag(drive, ATTR_NAME_LOGICAL_DRIVE_ENCRYPTION_DATA_KEYS_VOLATILE, Bit(keys, 0));
    PublishFlag(drive, ATTR_NAME_LOGICAL_DRIVE_ENCRYPTION_DATA_KEYS_VOLATILE_BACKUP, Bit(keys, 1));
    PublishValue(drive, ATTR_NAME_LOGICAL_DRIVE_ENCRYPTION_DATA_KEYS_VOLATILE_STATUS, VolatileKeyStatus(keys));
}

}  // namespace Operations
