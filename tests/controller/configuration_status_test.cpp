// The configuration-status, strip-size, backup-power and MNP-delay
// publishers on simulated controllers of both personalities.

#include <gtest/gtest.h>

#include <string>

#include "identify_controller.h"
#include "velk/commands/ControllerCommandTemplates.h"
#include "velk/operations/controller/ConfigurationStatusPublishers.h"
#include "velk/operations/controller/FlagAttribute.h"
#include "velk/schema/ControllerAttributes.h"

namespace {

using identifytest::Personality;
using Attribute = Common::pair<std::string, Core::AttributeValue>;

// The fixture uses IdentifiedController's Read to build a simulated controller and its identify
// data.
class ConfigurationStatus : public identifytest::IdentifiedController {};

// When several bits match, the rule checked later wins. 0x24 gives max volumes over 0x04's
// unsupported config. 0xC0 gives max pdrives over 0x80's not backwards compatible. Byte 114's 0x40
// beats byte 30's 0x20. A zmr value of 0x0048 beats both bytes and also beats 0x0040 on its own.
TEST_F(ConfigurationStatus, DisabledConfigurationStatusTheLastMatchingRuleWins) {
    struct Case {
        // Values written into the identify configuration flags, raid configuration flags and zmr
        // configuration flags.
        uint8_t byte30, byte114;
        uint16_t zmr;
        // Expected text of the disabled-config status and the unsupported-SAS-drives flag. Only
        // zmr 0x0204 expects SAS drives true.
        const char* status;
        const char* sasDrives;
    };
    const Case cases[] = {
        {0, 0, 0, ATTR_VALUE_CONTROLLER_DISABLED_CONFIG_STATUS_OK,
         ATTR_VALUE_CONTROLLER_HAS_UNSUPPORTED_SAS_DRIVES_FALSE},
        {0x04, 0, 0, ATTR_VALUE_CONTROLLER_DISABLED_CONFIG_STATUS_HAS_UNSUPPORTED_CONFIG,
         ATTR_VALUE_CONTROLLER_HAS_UNSUPPORTED_SAS_DRIVES_FALSE},
        {0x24, 0, 0, ATTR_VALUE_CONTROLLER_DISABLED_CONFIG_STATUS_MAX_VOLUMES_REACHED,
         ATTR_VALUE_CONTROLLER_HAS_UNSUPPORTED_SAS_DRIVES_FALSE},
        {0xC0, 0, 0, ATTR_VALUE_CONTROLLER_DISABLED_CONFIG_STATUS_MAX_PDRIVES_REACHED,
         ATTR_VALUE_CONTROLLER_HAS_UNSUPPORTED_SAS_DRIVES_FALSE},
        {0x80, 0, 0, ATTR_VALUE_CONTROLLER_DISABLED_CONFIG_STATUS_NOT_BACKWARDS_COMPATIBLE,
         ATTR_VALUE_CONTROLLER_HAS_UNSUPPORTED_SAS_DRIVES_FALSE},
        {0, 0x10, 0, ATTR_VALUE_CONTROLLER_DISABLED_CONFIG_STATUS_HAS_UNSUPPORTED_PARITY_RAID,
         ATTR_VALUE_CONTROLLER_HAS_UNSUPPORTED_SAS_DRIVES_FALSE},
        {0x20, 0x40, 0, ATTR_VALUE_CONTROLLER_DISABLED_CONFIG_STATUS_REDUNDANT_PATHS_NOT_SUPPORTED,
         ATTR_VALUE_CONTROLLER_HAS_UNSUPPORTED_SAS_DRIVES_FALSE},
        {0x20, 0x40, 0x0048, ATTR_VALUE_CONTROLLER_DISABLED_CONFIG_STATUS_HAS_EXCEEDED_ZMR_MAX_VOLUMES,
         ATTR_VALUE_CONTROLLER_HAS_UNSUPPORTED_SAS_DRIVES_FALSE},
        {0, 0, 0x0204, ATTR_VALUE_CONTROLLER_DISABLED_CONFIG_STATUS_EXPANDER_FOUND_ON_ZMR,
         ATTR_VALUE_CONTROLLER_HAS_UNSUPPORTED_SAS_DRIVES_TRUE},
        {0, 0, 0x0040, ATTR_VALUE_CONTROLLER_DISABLED_CONFIG_STATUS_BAD_DRIVE_INDEX_ON_ZMR,
         ATTR_VALUE_CONTROLLER_HAS_UNSUPPORTED_SAS_DRIVES_FALSE},
    };
    // Each case runs under both personalities, each time with fresh settings.
    for (Personality personality : {Personality::FeaturePages, Personality::IdentifyOnly}) {
        for (const Case& c : cases) {
            sim::CissControllerSettings settings;
            settings.identifyDetails.configurationFlags = c.byte30;
            settings.identifyDetails.raidConfigurationFlags = c.byte114;
            settings.identifyDetails.zmrConfigurationFlags = c.zmr;
            identifytest::ControllerRead read = Read(WithPersonality(settings, personality));
            identifytest::ProbeOperation operation;
            Operations::PublishConfigurationStatus(operation, *read.controller, read.identify);
            // Failure label: the three inputs in decimal, plus the personality.
            const std::string where = std::to_string(c.byte30) + "/" + std::to_string(c.byte114) + "/" +
                                      std::to_string(c.zmr) + ", " + identifytest::Name(personality);
            EXPECT_EQ(read.controller->GetAttributeText(ATTR_NAME_CONTROLLER_DISABLED_CONFIG_STATUS), c.status) << where;
            EXPECT_EQ(read.controller->GetAttributeText(ATTR_NAME_CONTROLLER_HAS_UNSUPPORTED_SAS_DRIVES), c.sasDrives)
                << where;
            // None of these cases sets the bit for RAID 5 without cache, so the attribute must not
            // appear, not even as false.
            EXPECT_FALSE(read.controller->HasAttribute(ATTR_NAME_CONTROLLER_HAS_R5_WITHOUT_CACHE)) << where;
        }
    }
}

// zmr 0x0400 sets RAID 5 without cache to true while the config status stays OK. A later identify
// without the bit, published onto the same controller, must leave the true value in place.
TEST_F(ConfigurationStatus, RaidFiveWithoutCacheIsNeverPublishedFalse) {
    sim::CissControllerSettings settings;
    settings.identifyDetails.zmrConfigurationFlags = 0x0400;
    identifytest::ControllerRead read = Read(settings);
    identifytest::ProbeOperation operation;
    Operations::PublishConfigurationStatus(operation, *read.controller, read.identify);
    EXPECT_EQ(read.controller->GetAttributeText(ATTR_NAME_CONTROLLER_DISABLED_CONFIG_STATUS),
              ATTR_VALUE_CONTROLLER_DISABLED_CONFIG_STATUS_OK);
    EXPECT_EQ(read.controller->GetAttributeText(ATTR_NAME_CONTROLLER_HAS_R5_WITHOUT_CACHE),
              ATTR_VALUE_CONTROLLER_HAS_R5_WITHOUT_CACHE_TRUE);
    // New identify data from default settings, published onto the first read's controller.
    identifytest::ControllerRead next = Read({});
    Operations::PublishConfigurationStatus(operation, *read.controller, next.identify);
    EXPECT_EQ(read.controller->GetAttributeText(ATTR_NAME_CONTROLLER_HAS_R5_WITHOUT_CACHE),
              ATTR_VALUE_CONTROLLER_HAS_R5_WITHOUT_CACHE_TRUE);
}

// Minimum strip sizes are published only after the controller's strip-size switch is on. Until
// then, RAID 0/1 stays absent and an existing parity value is left alone.
TEST_F(ConfigurationStatus, StripSizesOnlyWithTheirSwitch) {
    sim::CissControllerSettings settings;
    settings.identifyDetails.minRaid01StripSize = 32;
    settings.identifyDetails.minParityStripSize = 64;
    for (Personality personality : {Personality::FeaturePages, Personality::IdentifyOnly}) {
        identifytest::ControllerRead read = Read(WithPersonality(settings, personality));
        identifytest::ProbeOperation operation;
        // A preset parity size of 8 shows that the first publish does not overwrite it.
        read.controller->AddAttribute(Attribute(ATTR_NAME_MIN_PARITY_STRIP_SIZE, (unsigned short)8));
        Operations::PublishStripSizes(operation, *read.controller, read.identify);
        EXPECT_FALSE(read.controller->HasAttribute(ATTR_NAME_MIN_RAID_0_1_STRIP_SIZE));
        EXPECT_EQ(read.controller->GetAttribute(ATTR_NAME_MIN_PARITY_STRIP_SIZE).GetValue<unsigned short>(), 8);
        // Turning the switch on makes the same identify publish 32 and 64, replacing the preset 8.
        read.controller->AddAttribute(
            Attribute(ATTR_NAME_MIN_STRIP_SIZE_SUPPORTED, ATTR_VALUE_MIN_STRIP_SIZE_SUPPORTED_TRUE));
        Operations::PublishStripSizes(operation, *read.controller, read.identify);
        EXPECT_EQ(read.controller->GetAttribute(ATTR_NAME_MIN_RAID_0_1_STRIP_SIZE).GetValue<unsigned short>(), 32);
        EXPECT_EQ(read.controller->GetAttribute(ATTR_NAME_MIN_PARITY_STRIP_SIZE).GetValue<unsigned short>(), 64);
    }
}

// CacheStatus sends the cache config status sense command to the simulated controller and returns
// its reply buffer for PublishBackupPowerInfo. EXPECT rather than ASSERT lets it still return the
// buffer after a failed send.
class BackupPower : public identifytest::IdentifiedController {
protected:
    static Operations::CacheConfigStatusReply CacheStatus(Schema::ArrayController& controller) {
        SenseControllerCommand<SenseControllerCacheConfigStatusTrait> status;
        EXPECT_TRUE(status.Send(controller));
        return status.GetBuffer();
    }
};

// Status 3, 7 and 0 map to charged, failure and uninitialized; 9 gives empty text. Errors 0x0082
// and 0x0080 give region and NAND erase errors, and 0x0300 gives unknown. Preservation 0x01 sets
// enable and 0x02 sets set.
TEST_F(BackupPower, RecordToAttributes) {
    struct Case {
        uint8_t status;
        uint16_t errors;
        uint8_t preservation;
        const char* statusText;
        const char* errorText;
        const char* enabled;
        const char* set;
    };
    const Case cases[] = {
        {3, 0, 0x01, ATTR_VALUE_BACKUP_POWER_STATUS_CHARGED, ATTR_VALUE_BACKUP_HARDWARE_ERROR_NO_ERROR,
         ATTR_VALUE_GREEN_BACKUP_PRESERVATION_ENABLE_TRUE, ATTR_VALUE_GREEN_BACKUP_PRESERVATION_SET_FALSE},
        {7, 0x0082, 0x02, ATTR_VALUE_BACKUP_POWER_STATUS_FAILURE, ATTR_VALUE_BACKUP_HARDWARE_ERROR_REGION_ERROR,
         ATTR_VALUE_GREEN_BACKUP_PRESERVATION_ENABLE_FALSE, ATTR_VALUE_GREEN_BACKUP_PRESERVATION_SET_TRUE},
        {9, 0x0300, 0, "", ATTR_VALUE_BACKUP_HARDWARE_ERROR_UNKNOWN_ERROR,
         ATTR_VALUE_GREEN_BACKUP_PRESERVATION_ENABLE_FALSE, ATTR_VALUE_GREEN_BACKUP_PRESERVATION_SET_FALSE},
        {0, 0x0080, 0, ATTR_VALUE_BACKUP_POWER_STATUS_UNINITIALIZED, ATTR_VALUE_BACKUP_HARDWARE_ERROR_NAND_ERASE_ERROR,
         ATTR_VALUE_GREEN_BACKUP_PRESERVATION_ENABLE_FALSE, ATTR_VALUE_GREEN_BACKUP_PRESERVATION_SET_FALSE},
    };
    for (Personality personality : {Personality::FeaturePages, Personality::IdentifyOnly}) {
        for (const Case& c : cases) {
            sim::CissControllerSettings settings;
            auto& d = settings.identifyDetails;
            d.backupPowerStatus = c.status;
            // 513 does not fit in a byte and 4000000000 is above the signed 32-bit range, so the
            // expected text catches truncated or sign-extended counters.
            d.backupCount = 513;
            d.lastBackupTime = 4000000000u;
            d.lastRestoreTime = 7;
            d.greenBackupMajor = 2;
            d.greenBackupMinor = 10;
            d.backupHardwareErrors = c.errors;
            d.greenBackupPreservation = c.preservation;
            identifytest::ControllerRead read = Read(WithPersonality(settings, personality));
            // The support flag is what lets PublishBackupPowerInfo publish; without it, earlier
            // values are removed.
            Operations::PublishFlag(*read.controller, ATTR_NAME_BACKUP_POWER_AND_GREEN_BACKUP_STATUS_SUPPORTED, true);
            Operations::PublishBackupPowerInfo(*read.controller, CacheStatus(*read.controller));
            const std::string where = std::to_string(c.status) + ", " + identifytest::Name(personality);
            auto& controller = *read.controller;
            // The status attribute must exist even when its text is empty, as for status 9.
            EXPECT_TRUE(controller.HasAttribute(ATTR_NAME_BACKUP_POWER_STATUS)) << where;
            EXPECT_EQ(controller.GetAttributeText(ATTR_NAME_BACKUP_POWER_STATUS), c.statusText) << where;
            EXPECT_EQ(controller.GetAttributeText(ATTR_NAME_TOTAL_NUMBER_OF_BACKUPS), "513") << where;
            EXPECT_EQ(controller.GetAttributeText(ATTR_NAME_LAST_BACKUP_TIME), "4000000000") << where;
            EXPECT_EQ(controller.GetAttributeText(ATTR_NAME_LAST_RESTORE_TIME), "7") << where;
            EXPECT_EQ(controller.GetAttributeText(ATTR_NAME_GREEN_BACKUP_VERSION_MAJOR), "2") << where;
            EXPECT_EQ(controller.GetAttributeText(ATTR_NAME_GREEN_BACKUP_VERSION_MINOR), "10") << where;
            EXPECT_EQ(controller.GetAttributeText(ATTR_NAME_BACKUP_HARDWARE_ERROR), c.errorText) << where;
            EXPECT_EQ(controller.GetAttributeText(ATTR_NAME_GREEN_BACKUP_PRESERVATION_ENABLE), c.enabled) << where;
            EXPECT_EQ(controller.GetAttributeText(ATTR_NAME_GREEN_BACKUP_PRESERVATION_SET), c.set) << where;
        }
    }
}

// Without the support flag, existing backup status and restore time are expected to be removed
// rather than kept.
TEST_F(BackupPower, WithoutSupportEarlierValuesAreRemoved) {
    identifytest::ControllerRead read = Read({});
    read.controller->AddAttribute(Attribute(ATTR_NAME_BACKUP_POWER_STATUS, ATTR_VALUE_BACKUP_POWER_STATUS_CHARGED));
    read.controller->AddAttribute(Attribute(ATTR_NAME_LAST_RESTORE_TIME, "7"));
    Operations::PublishBackupPowerInfo(*read.controller, CacheStatus(*read.controller));
    EXPECT_FALSE(read.controller->HasAttribute(ATTR_NAME_BACKUP_POWER_STATUS));
    EXPECT_FALSE(read.controller->HasAttribute(ATTR_NAME_LAST_RESTORE_TIME));
}

// The MNP delay is kept only for VOD controllers. With a logical drive the reply's 45 is used,
// with none the default "60" is used, and without VOD the attribute is removed.
TEST_F(ConfigurationStatus, MnpDelayForVodControllers) {
    struct Case {
        const char* what;
        bool vod;
        unsigned logicalDrives;
        const char* delay;  // null: absent
    };
    const Case cases[] = {
        {"VOD with a logical drive: the reply's delay", true, 1, "45"},
        {"VOD without logical drives: the default", true, 0, "60"},
        {"no VOD: removed", false, 1, nullptr},
    };
    for (const Case& c : cases) {
        sim::CissControllerSettings settings;
        settings.identifyDetails.mnpDelay = 45;
        identifytest::ControllerRead read = Read(settings);
        // Byte 0 of the identify data is overwritten with the logical drive count, only when the
        // case has drives.
        if (c.logicalDrives != 0) read.identify.bytes()[0] = static_cast<unsigned char>(c.logicalDrives);
        if (c.vod) read.controller->AddAttribute(Attribute(ATTR_NAME_VOD_SUPPORTED, ATTR_VALUE_VOD_SUPPORTED_TRUE));
        // A preset "1" shows that every case either replaces the delay or removes it.
        read.controller->AddAttribute(Attribute(ATTR_NAME_MNP_DELAY, "1"));
        SenseControllerCommand<SenseMNPStatusTrait> mnp;
        // ASSERT, because the publisher needs a reply buffer that a failed send would not fill.
        ASSERT_TRUE(mnp.Send(*read.controller));
        Operations::PublishMNPDelay(*read.controller, read.identify, mnp.GetBuffer());
        if (c.delay == nullptr) {
            EXPECT_FALSE(read.controller->HasAttribute(ATTR_NAME_MNP_DELAY)) << c.what;
        } else {
            EXPECT_EQ(read.controller->GetAttributeText(ATTR_NAME_MNP_DELAY), c.delay) << c.what;
        }
    }
}

}  // namespace
