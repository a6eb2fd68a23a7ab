/*
 * Reads fields of the identify, cache configuration status and MNP status replies at fixed byte
 * offsets and publishes them as controller attributes. The disabled-configuration status and the
 * backup hardware error each fold several bits into one text by a fixed precedence, worked out in
 * helpers. Backup power and the MNP delay first drop their old attributes and are published only
 * when the controller reports the feature as supported. Strip sizes are published only when a
 * minimum strip size is supported, and nothing is removed beforehand.
 */
#include "velk/operations/controller/ConfigurationStatusPublishers.h"

#include <cstdint>
#include <string>

#include "velk/core/Conversions.h"
#include "velk/operations/controller/ConfiguredLogicalDriveCount.h"
#include "velk/operations/controller/FlagAttribute.h"
#include "velk/operations/controller/PublishTextAttribute.h"
#include "velk/operations/controller/ReplyFields.h"
#include "velk/schema/SchemaAttributes.h"

namespace Operations {

namespace {

using Attribute = Common::pair<std::string, Core::AttributeValue>;

// Used in place of the MNP reply's delay when no logical drive is configured.
constexpr unsigned short kDefaultMnpDelay = 60;

// Wraps the text in an attribute value and hands it to Core::AttributePublisher, with the same
// false argument the other publishers here pass.
void Publish(Schema::ArrayController& controller, const char* name, const std::string& text) {
    Core::AttributePublisher::Publish(controller, Attribute(name, Core::AttributeValue(text)), false);
}

// Each later check overwrites the earlier ones, so precedence runs from configuration bit 2 up to
// the ZMR bits, and among configuration bits 5, 6 and 7 only the lowest set one counts. E.g.
// configuration 0x24 gives max volumes reached, and a ZMR value with bit 4 set would replace that
// with the bad volume position text.
std::string DisabledConfigStatus(uint8_t configuration, uint8_t raid, uint16_t zmr) {
    std::string status = ATTR_VALUE_CONTROLLER_DISABLED_CONFIG_STATUS_OK;
    if (Bit(configuration, 2)) status = ATTR_VALUE_CONTROLLER_DISABLED_CONFIG_STATUS_HAS_UNSUPPORTED_CONFIG;
    if (Bit(configuration, 5)) {
        status = ATTR_VALUE_CONTROLLER_DISABLED_CONFIG_STATUS_MAX_VOLUMES_REACHED;
    } else if (Bit(configuration, 6)) {
        status = ATTR_VALUE_CONTROLLER_DISABLED_CONFIG_STATUS_MAX_PDRIVES_REACHED;
    } else if (Bit(configuration, 7)) {
        status = ATTR_VALUE_CONTROLLER_DISABLED_CONFIG_STATUS_NOT_BACKWARDS_COMPATIBLE;
    }
    if (Bit(raid, 3) || Bit(raid, 4)) status = ATTR_VALUE_CONTROLLER_DISABLED_CONFIG_STATUS_HAS_UNSUPPORTED_PARITY_RAID;
    if (Bit(raid, 6)) status = ATTR_VALUE_CONTROLLER_DISABLED_CONFIG_STATUS_REDUNDANT_PATHS_NOT_SUPPORTED;
    static const char* const zmrStates[] = {
        ATTR_VALUE_CONTROLLER_DISABLED_CONFIG_STATUS_EXPANDER_FOUND_ON_ZMR,
        ATTR_VALUE_CONTROLLER_DISABLED_CONFIG_STATUS_HAS_EXCEEDED_ZMR_MAX_VOLUMES,
        ATTR_VALUE_CONTROLLER_DISABLED_CONFIG_STATUS_BAD_VOLUME_POS_ON_ZMR,
        ATTR_VALUE_CONTROLLER_DISABLED_CONFIG_STATUS_HAS_UNSUPPORTED_ZMR_RAID,
        ATTR_VALUE_CONTROLLER_DISABLED_CONFIG_STATUS_BAD_DRIVE_INDEX_ON_ZMR,
    };
    // Only the lowest set bit from 2 to 6 is taken; bit n maps to table entry n - 2.
    for (unsigned bit = 2; bit <= 6; ++bit) {
        if (Bit(zmr, bit)) {
            status = zmrStates[bit - 2];
            break;
        }
    }
    return status;
}

std::string BackupPowerStatus(uint8_t code) {
    static const char* const states[] = {
        ATTR_VALUE_BACKUP_POWER_STATUS_UNINITIALIZED, ATTR_VALUE_BACKUP_POWER_STATUS_DISCONNECTED,
        ATTR_VALUE_BACKUP_POWER_STATUS_CHARGING,      ATTR_VALUE_BACKUP_POWER_STATUS_CHARGED,
        ATTR_VALUE_BACKUP_POWER_STATUS_NOT_CHARGED,   ATTR_VALUE_BACKUP_POWER_STATUS_HOT_REMOVED,
        ATTR_VALUE_BACKUP_POWER_STATUS_CHARGE_TIMEOUT, ATTR_VALUE_BACKUP_POWER_STATUS_FAILURE,
    };
    // Codes 0 to 7 index the table, e.g. 3 gives charged; any higher code gives an empty text.
    return code < 8 ? states[code] : std::string();
}

// The lowest error bit of the first byte names the error.
std::string BackupHardwareError(uint16_t errors) {
    static const char* const names[] = {
        ATTR_VALUE_BACKUP_HARDWARE_ERROR_NOT_RESPONDING,
        ATTR_VALUE_BACKUP_HARDWARE_ERROR_REGION_ERROR,
        ATTR_VALUE_BACKUP_HARDWARE_ERROR_ENABLE_PROTECTION_ERROR,
        ATTR_VALUE_BACKUP_HARDWARE_ERROR_NAND_FLASH_CLEANUP_ERROR,
        ATTR_VALUE_BACKUP_HARDWARE_ERROR_SET_PRESERVATION_ERROR,
        ATTR_VALUE_BACKUP_HARDWARE_ERROR_CHARGE_START_ERROR,
        ATTR_VALUE_BACKUP_HARDWARE_ERROR_CHECK_PRESERVATION_ERROR,
        ATTR_VALUE_BACKUP_HARDWARE_ERROR_NAND_ERASE_ERROR,
    };
    // Zero is no error. A nonzero value with none of bits 0-7 set, e.g. 0x0100, is unknown, and
    // 0x0006 gives the region error from bit 1.
    if (errors == 0) return ATTR_VALUE_BACKUP_HARDWARE_ERROR_NO_ERROR;
    for (unsigned bit = 0; bit < 8; ++bit) {
        if (Bit(errors, bit)) return names[bit];
    }
    return ATTR_VALUE_BACKUP_HARDWARE_ERROR_UNKNOWN_ERROR;
}

}  // namespace

void PublishConfigurationStatus(Core::DeviceOperation& /*operation*/, Schema::ArrayController& controller,
                                Schema::ArrayController::IdentifyReply& identify) {
    // The same 16-bit identify field feeds the ZMR texts from bits 2-6 and the SAS and RAID 5
    // flags from bits 9 and 10.
    const uint16_t zmr = ReplyShort(identify, 234);
    const std::string status = DisabledConfigStatus(ReplyByte(identify, 30), ReplyByte(identify, 114), zmr);
    // The unsupported SAS flag is published as true or false every time, while the RAID 5 flag is
    // published only when bit 10 is set.
    Publish(controller, ATTR_NAME_CONTROLLER_HAS_UNSUPPORTED_SAS_DRIVES,
            FlagValue(ATTR_NAME_CONTROLLER_HAS_UNSUPPORTED_SAS_DRIVES, Bit(zmr, 9)));
    if (Bit(zmr, 10)) {
        Publish(controller, ATTR_NAME_CONTROLLER_HAS_R5_WITHOUT_CACHE, ATTR_VALUE_CONTROLLER_HAS_R5_WITHOUT_CACHE_TRUE);
    }
    Publish(controller, ATTR_NAME_CONTROLLER_DISABLED_CONFIG_STATUS, status);
}

void PublishStripSizes(Core::DeviceOperation& /*operation*/, Schema::ArrayController& controller,
                       Schema::ArrayController::IdentifyReply& identify) {
    // When the minimum strip size support attribute is not true, nothing is published or cleared.
    if (!controller.IsAttributeTrue(ATTR_NAME_MIN_STRIP_SIZE_SUPPORTED)) return;
    // The casts make both attributes carry unsigned short values.
    controller.AddAttribute(
        Attribute(ATTR_NAME_MIN_RAID_0_1_STRIP_SIZE, static_cast<unsigned short>(ReplyShort(identify, 385))));
    controller.AddAttribute(
        Attribute(ATTR_NAME_MIN_PARITY_STRIP_SIZE, static_cast<unsigned short>(ReplyShort(identify, 387))));
}

void PublishBackupPowerInfo(Schema::ArrayController& controller, const CacheConfigStatusReply& cacheConfigStatus) {
    static const char* const published[] = {
        ATTR_NAME_BACKUP_POWER_STATUS,         ATTR_NAME_TOTAL_NUMBER_OF_BACKUPS,
        ATTR_NAME_LAST_BACKUP_TIME,            ATTR_NAME_LAST_RESTORE_TIME,
        ATTR_NAME_GREEN_BACKUP_VERSION_MAJOR,  ATTR_NAME_GREEN_BACKUP_VERSION_MINOR,
        ATTR_NAME_BACKUP_HARDWARE_ERROR,       ATTR_NAME_GREEN_BACKUP_PRESERVATION_ENABLE,
        ATTR_NAME_GREEN_BACKUP_PRESERVATION_SET,
    };
    // All nine are cleared first, so a controller without backup power support ends with none of
    // them.
    for (const char* name : published) controller.RemoveAttribute(name);
    if (!controller.IsAttributeTrue(ATTR_NAME_BACKUP_POWER_AND_GREEN_BACKUP_STATUS_SUPPORTED)) return;

    const CacheConfigStatusReply& reply = cacheConfigStatus;
    PublishTextAttribute(controller, ATTR_NAME_BACKUP_POWER_STATUS, BackupPowerStatus(ReplyByte(reply, 232)));
    PublishTextAttribute(controller, ATTR_NAME_TOTAL_NUMBER_OF_BACKUPS, Common::UShortToString(ReplyShort(reply, 233)));
    // Times are published as the unsigned decimal value of their 32-bit fields.
    PublishTextAttribute(controller, ATTR_NAME_LAST_BACKUP_TIME, Common::NumberToString<unsigned int>(ReplyWord(reply, 235)));
    PublishTextAttribute(controller, ATTR_NAME_LAST_RESTORE_TIME, Common::NumberToString<unsigned int>(ReplyWord(reply, 239)));
    PublishTextAttribute(controller, ATTR_NAME_GREEN_BACKUP_VERSION_MAJOR, Common::ByteToString(ReplyByte(reply, 243)));
    PublishTextAttribute(controller, ATTR_NAME_GREEN_BACKUP_VERSION_MINOR, Common::ByteToString(ReplyByte(reply, 244)));
    PublishTextAttribute(controller, ATTR_NAME_BACKUP_HARDWARE_ERROR, BackupHardwareError(ReplyShort(reply, 245)));
    // Bit 0 of this byte gives the enable flag and bit 1 the set flag.
    const uint8_t preservation = ReplyByte(reply, 247);
    PublishTextAttribute(controller, ATTR_NAME_GREEN_BACKUP_PRESERVATION_ENABLE,
            FlagValue(ATTR_NAME_GREEN_BACKUP_PRESERVATION_ENABLE, Bit(preservation, 0)));
    PublishTextAttribute(controller, ATTR_NAME_GREEN_BACKUP_PRESERVATION_SET,
            FlagValue(ATTR_NAME_GREEN_BACKUP_PRESERVATION_SET, Bit(preservation, 1)));
}

void PublishMNPDelay(Schema::ArrayController& controller, Schema::ArrayController::IdentifyReply& identify,
                     const MNPStatusReply& mnpStatus) {
    // Cleared first, so a controller without VOD support carries no delay.
    controller.RemoveAttribute(ATTR_NAME_MNP_DELAY);
    if (!controller.HasAttributeValue(ATTR_NAME_VOD_SUPPORTED, ATTR_VALUE_VOD_SUPPORTED_TRUE)) return;
    // With no configured logical drive the default of 60 is used and the MNP reply is not read;
    // otherwise the delay is the reply's 16-bit field at byte 4.
    const unsigned short delay = ConfiguredLogicalDriveCount(identify) == 0 ? kDefaultMnpDelay : ReplyShort(mnpStatus, 4);
    Publish(controller, ATTR_NAME_MNP_DELAY, Common::UShortToString(delay));
}

}  // namespace Operations
