// The software RAID, RAID feature, power mode and drive support flags of a
// simulated controller, from its feature pages or its identify bits, and the
// board power and power mode it answers.

#include <gtest/gtest.h>

#include "flag_attributes.h"
#include "identify_controller.h"
#include "velk/operations/controller/DrivePowerRaidFlagPublishers.h"

namespace {

using flagtest::Absent;
using flagtest::Expected;
using flagtest::Off;
using flagtest::On;
using flagtest::Page;
using identifytest::Personality;
using flagtest::Attribute;
using flagtest::Case;
using flagtest::WithPages;

using DrivePowerRaidFlags = flagtest::FlagPublisherTest;

// Under the FeaturePages personality the software RAID flag is read only from page 10/1. Bit 0 of
// its first data byte turns the flag on. A page 10 without data gives false, even though page 11
// carries 0x01. With no page 10 the flag is false whatever identify word 184 says. Only the
// IdentifyOnly personality takes bit 26 of that word.
TEST_F(DrivePowerRaidFlags, SoftwareRaid) {
    sim::CissControllerSettings featureBit;
    // Bit 26 of word 184 is the identify source of the flag; the FeaturePages case with these same
    // settings shows that bit is not consulted there.
    featureBit.flagReplies.featureWord184 = 1u << 26;
    const Case cases[] = {
        {"page bit", Personality::FeaturePages, WithPages({Page(10, 1, {0x01})}), {On(ATTR_NAME_IS_SOFTWARE_RAID)}},
        {"page without data", Personality::FeaturePages, WithPages({Page(10, 1, {}), Page(11, 1, {0x01})}),
         {Off(ATTR_NAME_IS_SOFTWARE_RAID)}},
        {"no page 10, whatever the identify bit", Personality::FeaturePages, featureBit,
         {Off(ATTR_NAME_IS_SOFTWARE_RAID)}},
        {"identify bit", Personality::IdentifyOnly, featureBit, {On(ATTR_NAME_IS_SOFTWARE_RAID)}},
    };
    for (const Case& c : cases) Run(Operations::PublishSoftwareRaidFlag, c);
}

TEST_F(DrivePowerRaidFlags, RaidFeatures) {
    // These flags come out true from either source when every bit they read is set. Only the 4K
    // RAID flag differs: it is true from page 2 and false from the identify bits, so each list
    // below adds its own value for it.
    const std::vector<Expected> allOn = {
        On(ATTR_NAME_OVERPROVISIONING_OPTIMIZATION_SUPPORTED), On(ATTR_NAME_ROAMING_SPARES_SUPPORTED),
        On(ATTR_NAME_FIRMWARE_SUPPORTS_REORDER_COMMAND), On(ATTR_NAME_MPG_SUPPORTED),
        On(ATTR_NAME_PARITY_RAID_SUPPORTED), On(ATTR_NAME_NWAY_MIRRORING_SUPPORTED),
        On(ATTR_NAME_NWAY_MIRRORING_ENABLED), On(ATTR_NAME_SPLIT_MIRROR_SUPPORTED), On(ATTR_NAME_SPLIT_MIRROR_ENABLED),
        On(ATTR_NAME_ONLINE_SPLIT_MIRROR_SUPPORTED), On(ATTR_NAME_ONLINE_SPLIT_MIRROR_ENABLED),
        On(ATTR_NAME_IS_QVR_SUPPORTED), On(ATTR_NAME_RAID_50_SUPPORTED), On(ATTR_NAME_RAID_50_ENABLED),
        On(ATTR_NAME_RAID_60_SUPPORTED), On(ATTR_NAME_RAID_60_ENABLED), On(ATTR_NAME_MIN_STRIP_SIZE_SUPPORTED),
        On(ATTR_NAME_CLEAR_CONTROLLER_CONFIG_SUPPORTED)};
    std::vector<Expected> pageFlags = allOn;
    pageFlags.push_back(On(ATTR_NAME_4K_RAID_SUPPORTED));
    std::vector<Expected> identifyFlags = allOn;
    identifyFlags.push_back(Off(ATTR_NAME_4K_RAID_SUPPORTED));

    // These identify words and bytes together switch on every flag of allOn on an IdentifyOnly
    // controller. The qvr, hba and softwareRaid cases each start from a copy of them and change
    // one thing.
    sim::CissControllerSettings identifyBits;
    auto& f = identifyBits.flagReplies;
    f.featureWord184 = 1u << 2 | 1u << 4;  // bit 0 clear: parity RAID
    f.extendedWord268 = 1u << 18;
    f.extendedWord286 = 1u << 2 | 1u << 3 | 1u << 24;
    f.vodAceByte118 = 0xC0;
    f.lunByte122 = 0xC0;
    f.domainByte119 = 0x3C;
    f.nwayByte123 = 0x03;
    // Copies the identify bits with a QVR code in byte 117 and a noParityRaid setting. The cases
    // expect codes 192 and 201 to turn QVR on and 191 and 202 to leave it off, which pins both
    // ends of the accepted span. With noParity true, parity RAID is false even though bit 0 of
    // featureWord184 stays clear.
    const auto qvr = [&](uint8_t code, bool noParity) {
        sim::CissControllerSettings s = identifyBits;
        s.flagReplies.qvrByte117 = code;
        s.noParityRaid = noParity;
        return s;
    };
    // These are the earlier attributes of one case. With the controller already marked software
    // RAID, the same identify bits give false for all four split-mirror flags, while RAID 50
    // support stays true.
    const std::vector<Attribute> softwareRaid = {{ATTR_NAME_IS_SOFTWARE_RAID, ATTR_VALUE_IS_SOFTWARE_RAID_TRUE}};
    // With controller mode 1 the case expects the RAID flags to be absent rather than false. Only
    // clearing the controller configuration is published, as true.
    sim::CissControllerSettings hba = identifyBits;
    hba.controllerMode = 1;
    // No page 2 is given here, yet parity RAID comes on through the controller's own RAID feature
    // page. The "no page 2" case, which lacks that page, gets false.
    sim::CissControllerSettings raid5Page;
    raid5Page.raidFeaturePage = sim::CissControllerSettings::RaidFeaturePage{true, false};
    // In the four-byte page 2 case the supported flags fall back to false, while the enabled flags
    // from byte 3 (0x1C) come on. Page 3's 0xFF bytes are not read in place of the missing data
    // word.
    const Case cases[] = {
        {"every page bit", Personality::FeaturePages,
         WithPages({Page(2, 1, {0xD3, 0x74, 0x01, 0x1F, 0x90, 0x05, 0, 0})}), pageFlags},
        {"a page of four data bytes: the data word is not read", Personality::FeaturePages,
         WithPages({Page(2, 1, {0, 0, 0, 0x1C}), Page(3, 1, {0xFF, 0xFF, 0xFF, 0xFF})}),
         {Off(ATTR_NAME_NWAY_MIRRORING_SUPPORTED), On(ATTR_NAME_NWAY_MIRRORING_ENABLED), Off(ATTR_NAME_IS_QVR_SUPPORTED),
          Off(ATTR_NAME_RAID_50_SUPPORTED), On(ATTR_NAME_RAID_50_ENABLED), Off(ATTR_NAME_RAID_60_SUPPORTED),
          On(ATTR_NAME_RAID_60_ENABLED)}},
        {"a RAID 5 controller's own RAID page offers parity RAID", Personality::FeaturePages, raid5Page,
         {On(ATTR_NAME_PARITY_RAID_SUPPORTED)}},
        {"no page 2: every flag false", Personality::FeaturePages, WithPages({Page(5, 1, {0x01})}),
         {Off(ATTR_NAME_PARITY_RAID_SUPPORTED), Off(ATTR_NAME_RAID_50_SUPPORTED),
          Off(ATTR_NAME_CLEAR_CONTROLLER_CONFIG_SUPPORTED)}},
        {"every identify bit, QVR code 192", Personality::IdentifyOnly, qvr(192, false), identifyFlags},
        {"QVR code 201", Personality::IdentifyOnly, qvr(201, false), {On(ATTR_NAME_IS_QVR_SUPPORTED)}},
        {"QVR code 191, no parity RAID", Personality::IdentifyOnly, qvr(191, true),
         {Off(ATTR_NAME_IS_QVR_SUPPORTED), Off(ATTR_NAME_PARITY_RAID_SUPPORTED)}},
        {"QVR code 202", Personality::IdentifyOnly, qvr(202, false), {Off(ATTR_NAME_IS_QVR_SUPPORTED)}},
        {"a software RAID stack splits no mirrors", Personality::IdentifyOnly, identifyBits,
         {Off(ATTR_NAME_SPLIT_MIRROR_SUPPORTED), Off(ATTR_NAME_SPLIT_MIRROR_ENABLED),
          Off(ATTR_NAME_ONLINE_SPLIT_MIRROR_SUPPORTED), Off(ATTR_NAME_ONLINE_SPLIT_MIRROR_ENABLED),
          On(ATTR_NAME_RAID_50_SUPPORTED)},
         softwareRaid},
        {"no RAID features: only clearing the configuration", Personality::IdentifyOnly, hba,
         {Absent(ATTR_NAME_PARITY_RAID_SUPPORTED), Absent(ATTR_NAME_RAID_60_ENABLED),
          Absent(ATTR_NAME_MIN_STRIP_SIZE_SUPPORTED), On(ATTR_NAME_CLEAR_CONTROLLER_CONFIG_SUPPORTED)},
         {}, false},
    };
    for (const Case& c : cases) Run(Operations::PublishRaidFeatureFlags, c);
}

TEST_F(DrivePowerRaidFlags, DriveSupport) {
    // The OEM id goes in as an earlier attribute. Drive and carrier authentication is true only
    // with the first id; the "another maker" case gets false from the same page bits.
    const std::vector<Attribute> maker = {{ATTR_NAME_CONTROLLER_OEM_ID, ATTR_VALUE_CONTROLLER_OEM_ID_XQN}};
    const std::vector<Attribute> other = {{ATTR_NAME_CONTROLLER_OEM_ID, ATTR_VALUE_CONTROLLER_OEM_ID_PMC}};
    // These are the identify sources of the drive flags. On a FeaturePages controller without page
    // 6 they are not used: the drive flags stay absent, and only the bit-14 flag is published, as
    // false.
    sim::CissControllerSettings identifyBits;
    identifyBits.flagReplies.featureWord184 = 1u << 9;
    identifyBits.flagReplies.extendedWord268 = 1u << 12 | 1u << 14 | 1u << 9;
    identifyBits.flagReplies.extendedWord286 = 1u << 19;
    const std::vector<Expected> allOn = {On(ATTR_NAME_NCQ_SUPPORTED), On(ATTR_NAME_GASGAUGE_SUPPORTED),
                                         On(ATTR_NAME_HBA_MODE_LED_SUPPORT),
                                         On(ATTR_NAME_DRIVE_AND_CARRIER_AUTHENTICATION_SUPPORT),
                                         On(ATTR_NAME_GREATER_THAN_2TIB_PHYSICAL_DRIVES_SUPPORTED)};
    // The bit-14 flag is the one that differs by source: it is true from page 6 and false from the
    // identify bits, even when all of them are set.
    std::vector<Expected> pageOn = allOn;
    pageOn.push_back(On(ATTR_NAME_BIT14_MISCFLAGS_ID_PHYS_DRIVE_SUPPORT));
    std::vector<Expected> identifyOn = allOn;
    identifyOn.push_back(Off(ATTR_NAME_BIT14_MISCFLAGS_ID_PHYS_DRIVE_SUPPORT));
    const sim::CissControllerSettings everyPageBit = WithPages({Page(6, 1, {0x0B, 0x05, 0x01})});
    const Case cases[] = {
        {"every page bit", Personality::FeaturePages, everyPageBit, pageOn, maker},
        {"another maker authenticates nothing", Personality::FeaturePages, everyPageBit,
         {Off(ATTR_NAME_DRIVE_AND_CARRIER_AUTHENTICATION_SUPPORT)}, other},
        {"no page 6: only the bit-14 flag", Personality::FeaturePages, identifyBits,
         {Absent(ATTR_NAME_NCQ_SUPPORTED), Absent(ATTR_NAME_GASGAUGE_SUPPORTED),
          Absent(ATTR_NAME_GREATER_THAN_2TIB_PHYSICAL_DRIVES_SUPPORTED),
          Off(ATTR_NAME_BIT14_MISCFLAGS_ID_PHYS_DRIVE_SUPPORT)},
         maker},
        {"every identify bit", Personality::IdentifyOnly, identifyBits, identifyOn, maker},
    };
    for (const Case& c : cases) Run(Operations::PublishDriveSupportFlags, c);
}

TEST_F(DrivePowerRaidFlags, PowerModes) {
    // Builds a controller whose power mode byte sits either at page 9/1 data byte 0, with the
    // survival byte after it, or at identify byte 128. The readings are shared by every case.
    // Board power 23500 is published as "23500", operational code 4 as performant and configured
    // code 2 as low automated. Warnings 0x1F turn on the temperature, changed mode and changed
    // drive warnings, and give the reboot value for power savings.
    const auto powered = [](Personality personality, uint8_t modes, uint8_t survival) {
        sim::CissControllerSettings s;
        if (personality == Personality::FeaturePages) {
            s.featurePages = {Page(9, 1, {modes, survival})};
        } else {
            s.flagReplies.powerModeByte128 = modes;
        }
        auto& f = s.flagReplies;
        f.boardPower = 23500;
        f.operationalPowerMode = 4;
        f.configuredPowerMode = 2;
        f.powerWarnings = 0x0E | 0x11;
        f.survivalEnabled = true;
        return s;
    };
    // Uses modes byte 0x02 with the reply's survival enable cleared. The case still expects
    // survival supported and enabled but not configurable, with low power supported and performant
    // not.
    sim::CissControllerSettings survivalByte = powered(Personality::IdentifyOnly, 0x02, 0);
    survivalByte.flagReplies.survivalEnabled = false;
    // Board power 0xFFFFFFFF is published as "0". Configured code 3 leaves the configured mode
    // absent. Warning 0x40 alone selects a cold reboot with no reason.
    sim::CissControllerSettings notAvailable = powered(Personality::IdentifyOnly, 0x01, 0);
    notAvailable.flagReplies.boardPower = 0xFFFFFFFF;
    notAvailable.flagReplies.configuredPowerMode = 3;
    notAvailable.flagReplies.powerWarnings = 0x40;
    const Case cases[] = {
        {"page: all modes, survival supported and configurable; the reply enables survival",
         Personality::FeaturePages, powered(Personality::FeaturePages, 0x07, 0x03),
         {On(ATTR_NAME_POWER_MODE_SUPPORTED), On(ATTR_NAME_POWER_MODE_PERFORMANT_SUPPORTED),
          On(ATTR_NAME_POWER_MODE_LOW_SUPPORTED), On(ATTR_NAME_POWER_MODE_LOW_AUTOMATED_SUPPORTED),
          {ATTR_NAME_POWER_CONSUMPTION, "23500"},
          {ATTR_NAME_POWER_MODE_CONFIGURED, ATTR_VALUE_POWER_MODE_LOW_AUTOMATED},
          {ATTR_NAME_POWER_MODE_OPERATIONAL, ATTR_VALUE_POWER_MODE_PERFORMANT},
          On(ATTR_NAME_POWER_MODE_WARNING_TEMPERATURE), On(ATTR_NAME_POWER_MODE_WARNING_CHANGED_MODE),
          On(ATTR_NAME_POWER_MODE_WARNING_CHANGED_DRIVE),
          {ATTR_NAME_POWER_MODE_WARNING_REBOOT, ATTR_VALUE_POWER_MODE_WARNING_REBOOT_REQUIRED_POWER_SAVINGS},
          On(ATTR_NAME_SURVIVAL_MODE_SUPPORTED), On(ATTR_NAME_SURVIVAL_MODE_CONFIGURABLE),
          On(ATTR_NAME_SURVIVAL_MODE_ENABLED)}},
        {"identify: survival follows the byte, not the reply", Personality::IdentifyOnly,
         survivalByte,
         {On(ATTR_NAME_POWER_MODE_SUPPORTED), Off(ATTR_NAME_POWER_MODE_PERFORMANT_SUPPORTED),
          On(ATTR_NAME_POWER_MODE_LOW_SUPPORTED), On(ATTR_NAME_SURVIVAL_MODE_SUPPORTED),
          Off(ATTR_NAME_SURVIVAL_MODE_CONFIGURABLE), On(ATTR_NAME_SURVIVAL_MODE_ENABLED)}},
        {"identify byte 0x08: survival only, nothing asked", Personality::IdentifyOnly,
         powered(Personality::IdentifyOnly, 0x08, 0),
         {Off(ATTR_NAME_POWER_MODE_SUPPORTED), Absent(ATTR_NAME_POWER_MODE_PERFORMANT_SUPPORTED),
          Absent(ATTR_NAME_POWER_CONSUMPTION), Absent(ATTR_NAME_POWER_MODE_CONFIGURED),
          On(ATTR_NAME_SURVIVAL_MODE_SUPPORTED), On(ATTR_NAME_SURVIVAL_MODE_ENABLED),
          Off(ATTR_NAME_SURVIVAL_MODE_CONFIGURABLE)}},
        {"no power reading, configured code 3, cold reboot", Personality::IdentifyOnly, notAvailable,
         {{ATTR_NAME_POWER_CONSUMPTION, "0"}, Absent(ATTR_NAME_POWER_MODE_CONFIGURED),
          {ATTR_NAME_POWER_MODE_OPERATIONAL, ATTR_VALUE_POWER_MODE_PERFORMANT},
          {ATTR_NAME_POWER_MODE_WARNING_REBOOT, ATTR_VALUE_POWER_MODE_WARNING_REBOOT_COLD_REQUIRED_NO_REASON},
          On(ATTR_NAME_SURVIVAL_MODE_SUPPORTED), On(ATTR_NAME_SURVIVAL_MODE_ENABLED)}},
    };
    for (const Case& c : cases) {
        Run(Operations::PublishPowerModes, c);
        // Readings are asked only when the low three bits of the modes byte are not all zero; that
        // byte is identify byte 128 or the first feature page's byte 0. When they are asked, 0xED
        // is sent once and 0xEE once with selector 1. For byte 0x08 those bits are zero, so
        // nothing is sent and the readings stay absent.
        const bool asked = (c.settings.flagReplies.powerModeByte128 & 0x07) != 0 ||
                           (!c.settings.featurePages.empty() && (c.settings.featurePages[0].data[0] & 0x07) != 0);
        EXPECT_EQ(flagtest::SelectorsSent(0xED).size(), asked ? 1u : 0u) << c.what;
        EXPECT_EQ(flagtest::SelectorsSent(0xEE), asked ? std::vector<uint32_t>{1} : std::vector<uint32_t>{}) << c.what;
    }
}

TEST_F(DrivePowerRaidFlags, RebootWarnings) {
    // Maps the warning word to the reboot value. 0x10 alone needs no reboot, 0x01 asks for a
    // reboot and 0x40 for a cold one. Adding 0x10 or 0x20 to either picks power savings or
    // performance as the reason; for example, 0x50 is 0x40 plus 0x10.
    const struct {
        uint32_t flags;
        const char* expected;
    } cases[] = {
        {0x00, ATTR_VALUE_POWER_MODE_WARNING_REBOOT_NOT_REQUIRED},
        {0x10, ATTR_VALUE_POWER_MODE_WARNING_REBOOT_NOT_REQUIRED},
        {0x01, ATTR_VALUE_POWER_MODE_WARNING_REBOOT_REQUIRED_NO_REASON},
        {0x11, ATTR_VALUE_POWER_MODE_WARNING_REBOOT_REQUIRED_POWER_SAVINGS},
        {0x21, ATTR_VALUE_POWER_MODE_WARNING_REBOOT_REQUIRED_PERFORMANCE},
        {0x40, ATTR_VALUE_POWER_MODE_WARNING_REBOOT_COLD_REQUIRED_NO_REASON},
        {0x50, ATTR_VALUE_POWER_MODE_WARNING_REBOOT_COLD_REQUIRED_POWER_SAVINGS},
        {0x60, ATTR_VALUE_POWER_MODE_WARNING_REBOOT_COLD_REQUIRED_PERFORMANCE},
    };
    for (const auto& c : cases) {
        sim::CissControllerSettings settings;
        // Modes byte 0x01 makes the publisher ask for the readings, so that the warning word is
        // read at all.
        settings.flagReplies.powerModeByte128 = 0x01;
        settings.flagReplies.powerWarnings = c.flags;
        Run(Operations::PublishPowerModes, {"warning flags", Personality::IdentifyOnly, settings,
                                            {{ATTR_NAME_POWER_MODE_WARNING_REBOOT, c.expected}}});
    }
}

// Each reading fails alone: the board power and the mode are asked either way.
TEST_F(DrivePowerRaidFlags, AFailedPowerReadPublishesNothingOfIt) {
    sim::CissControllerSettings settings;
    settings.featurePages = {Page(9, 1, {0x01, 0x01})};
    settings.flagReplies.boardPower = 100;
    settings.flagReplies.operationalPowerMode = 1;
    settings.flagReplies.survivalEnabled = true;
    // This attribute is in place before publishing. In the 0xEE case the operational mode still
    // reads INVALID after the mode reply fails.
    const std::vector<Attribute> earlier = {{ATTR_NAME_POWER_MODE_OPERATIONAL, ATTR_VALUE_POWER_MODE_INVALID}};
    // The two readings come from separate commands. Refusing 0xED loses only the board power; the
    // low operational mode and the survival enable still arrive. Refusing 0xEE loses the mode and
    // the reboot warning and publishes survival enabled as false, while the board power "100" is
    // still read.
    const struct {
        const char* command;
        std::vector<Expected> expected;
    } cases[] = {
        {"BMIC READ 0xED",
         {Absent(ATTR_NAME_POWER_CONSUMPTION), {ATTR_NAME_POWER_MODE_OPERATIONAL, ATTR_VALUE_POWER_MODE_LOW},
          On(ATTR_NAME_SURVIVAL_MODE_ENABLED)}},
        {"BMIC READ 0xEE",
         {{ATTR_NAME_POWER_CONSUMPTION, "100"}, {ATTR_NAME_POWER_MODE_OPERATIONAL, ATTR_VALUE_POWER_MODE_INVALID},
          Absent(ATTR_NAME_POWER_MODE_WARNING_REBOOT), Off(ATTR_NAME_SURVIVAL_MODE_ENABLED)}},
    };
    for (const auto& c : cases) {
        // Each case starts from a fresh read. The earlier attribute is added and the command
        // refused before publishing.
        identifytest::ControllerRead read = Read(WithPersonality(settings, Personality::FeaturePages));
        for (const Attribute& attribute : earlier) read.controller->AddAttribute(attribute);
        flagtest::Refuse(c.command, 0);
        Operations::PublishPowerModes(*read.controller, read.identify, read.featurePages, read.pagesAvailable);
        flagtest::ExpectAttributes(*read.controller, c.expected, c.command);
    }
}

}  // namespace
