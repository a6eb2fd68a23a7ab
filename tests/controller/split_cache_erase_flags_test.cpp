// The split-cache, no-battery write cache, SMR, erase and rebuild, and
// requery flags of simulated controllers: from their feature pages, or on a
// controller that answers identify only, from identify bits and the product
// data.

#include <gtest/gtest.h>

#include <functional>

#include "flag_attributes.h"
#include "identify_controller.h"
#include "velk/operations/controller/SplitCacheEraseCommandFlags.h"
#include "velk/operations/identity/CacheProductData.h"
#include "velk/operations/identity/CapabilityMaskSwitches.h"
#include "velk/operations/identity/ControllerProductCodes.h"

namespace {

using flagtest::Absent;
using flagtest::Expected;
using flagtest::Off;
using flagtest::On;
using flagtest::Page;
using identifytest::Personality;
using Attribute = Common::pair<std::string, Core::AttributeValue>;
using Publisher = void (*)(Schema::ArrayController&, const Schema::ArrayController::IdentifyReply&,
                           const Schema::ArrayController::FeaturePagesReply&, uint8_t);

// One row of a flag table. It gives the settings mutator, which may be null, the expected
// attributes and any attributes to add to the controller before publishing.
struct Case {
    const char* what;
    Personality personality;
    std::function<void(sim::CissControllerSettings&)> settings;
    std::vector<Expected> expected;
    std::vector<Attribute> attributes = {};
};

// Replaces the settings' whole feature-page list with the given pages.
void Pages(sim::CissControllerSettings& s, std::vector<sim::CissControllerSettings::FeaturePage> pages)
{
    s.featurePages = std::move(pages);
}

// Extended identify data valid to `length`, with bits of the words at 268 and 286.
void Extended(sim::CissControllerSettings& s, uint32_t word268, uint32_t word286, uint32_t length = 1024)
{
    // The length decides how much extended identify data counts: a word past it is treated as
    // clear, as the "extended to 280" case shows for the word at 286.
    s.identifyDetails.extendedLength = length;
    s.identifyDetails.extendedFeatureBits = word268;
    s.identifyDetails.moreFeatureBits = word286;
}

class SplitCacheEraseFlags : public identifytest::IdentifiedController {
protected:
    void TearDown() override
    {
        // SanitizeFollowsTheSwitch sets this shared switch to 0. Restoring it to 1 here keeps that
        // setting from leaking into later tests.
        Operations::SanitizeSupportSwitch = 1;
        IdentifiedController::TearDown();
    }

    // Run builds and reads a controller for the case, sets its RAID support flags and added
    // attributes, runs the given publisher, then checks the attributes.
    static void Run(Publisher publish, const Case& c)
    {
        sim::CissControllerSettings settings;
        // Cases without settings use the defaults, where identify data is not extended.
        if (c.settings) c.settings(settings);
        identifytest::ControllerRead read = Read(WithPersonality(settings, c.personality));
        // This confirms that the personality produced feature pages or not. Inside this helper, a
        // failure returns from Run only, not from the whole test.
        ASSERT_EQ(read.pagesAvailable, c.personality == Personality::FeaturePages) << c.what;
        // The RAID support flags are set first, so the publisher sees whether RAID features are
        // reported; the controller-mode-1 cases depend on that.
        Schema::ArrayController::SetRaidSupportFlags(*read.controller, read.identify, read.featurePages,
                                                     read.pagesAvailable);
        // The added attributes, such as an OEM id or a name, go on after the read and before the
        // publisher runs.
        for (const Attribute& attribute : c.attributes) read.controller->AddAttribute(attribute);
        publish(*read.controller, read.identify, read.featurePages, read.pagesAvailable);
        flagtest::ExpectAttributes(*read.controller, c.expected,
                                   std::string(c.what) + " (" + identifytest::Name(c.personality) + ")");
    }
};

TEST_F(SplitCacheEraseFlags, SplitCache)
{
    // With feature pages, only page 1/1 counts: 0x13 sets all three flags, while an empty page or
    // a missing page leaves them off or absent whatever the identify bits are. Identify-only
    // controllers need bits 13 and 26 together.
    const Case cases[] = {
        {"page 1/1: split, read allocation error and backup power", Personality::FeaturePages,
         [](auto& s) { Pages(s, {Page(1, 1, {0x13})}); },
         {On(ATTR_NAME_HAS_SPLITCACHE), On(ATTR_NAME_SPLITCACHE_READ_ALLOCATION_ERROR),
          On(ATTR_NAME_BACKUP_POWER_AND_GREEN_BACKUP_STATUS_SUPPORTED)}},
        {"page 1/1 with no data", Personality::FeaturePages, [](auto& s) { Pages(s, {Page(1, 1, {})}); },
         {Off(ATTR_NAME_HAS_SPLITCACHE), Absent(ATTR_NAME_SPLITCACHE_READ_ALLOCATION_ERROR),
          Off(ATTR_NAME_BACKUP_POWER_AND_GREEN_BACKUP_STATUS_SUPPORTED)}},
        {"pages without page 1/1, identify bits set", Personality::FeaturePages,
         [](auto& s) { Extended(s, 1u << 13 | 1u << 26, 0); },
         {Off(ATTR_NAME_HAS_SPLITCACHE), Absent(ATTR_NAME_SPLITCACHE_READ_ALLOCATION_ERROR)}},
        {"identify bits 13 and 26", Personality::IdentifyOnly, [](auto& s) { Extended(s, 1u << 13 | 1u << 26, 0); },
         {On(ATTR_NAME_HAS_SPLITCACHE), On(ATTR_NAME_SPLITCACHE_READ_ALLOCATION_ERROR),
          Off(ATTR_NAME_BACKUP_POWER_AND_GREEN_BACKUP_STATUS_SUPPORTED)}},
        {"identify bit 26 alone", Personality::IdentifyOnly, [](auto& s) { Extended(s, 1u << 26, 0); },
         {Off(ATTR_NAME_HAS_SPLITCACHE), Absent(ATTR_NAME_SPLITCACHE_READ_ALLOCATION_ERROR)}},
        {"identify data not extended", Personality::IdentifyOnly, nullptr,
         {Off(ATTR_NAME_HAS_SPLITCACHE), Absent(ATTR_NAME_SPLITCACHE_READ_ALLOCATION_ERROR)}},
        {"no RAID features: no split-cache flag", Personality::IdentifyOnly,
         [](auto& s) {
             // Controller mode 1 makes the controller report no RAID features. The split-cache
             // flag is then not published, while the backup-power flag still is.
             Extended(s, 1u << 13, 0);
             s.controllerMode = 1;
         },
         {Absent(ATTR_NAME_HAS_SPLITCACHE), Off(ATTR_NAME_BACKUP_POWER_AND_GREEN_BACKUP_STATUS_SUPPORTED)}},
    };
    // Every row runs through the split-cache publisher.
    for (const Case& c : cases) Run(Operations::PublishSplitCacheFlags, c);
}

TEST_F(SplitCacheEraseFlags, NoBatteryWriteCacheAndSmr)
{
    // With feature pages present but pages 3/1 and 11/1 missing, identify bit 27 is ignored.
    // Identify-only controllers take the no-battery flag from that bit, while SMR stays off.
    const Case cases[] = {
        {"pages 3/1 and 11/1", Personality::FeaturePages,
         [](auto& s) { Pages(s, {Page(3, 1, {0x01}), Page(11, 1, {0x01})}); },
         {On(ATTR_NAME_FIRMWARE_SUPPORTS_NOBATTERY_WRITE_CACHE), On(ATTR_NAME_SMR_VIRTUALIZATION_SUPPORTED)}},
        {"pages all absent, identify bit 27 set", Personality::FeaturePages,
         [](auto& s) { s.identifyDetails.featureBits = 1u << 27; },
         {Off(ATTR_NAME_FIRMWARE_SUPPORTS_NOBATTERY_WRITE_CACHE), Off(ATTR_NAME_SMR_VIRTUALIZATION_SUPPORTED)}},
        {"identify bit 27 of the word at 184", Personality::IdentifyOnly,
         [](auto& s) { s.identifyDetails.featureBits = 1u << 27; },
         {On(ATTR_NAME_FIRMWARE_SUPPORTS_NOBATTERY_WRITE_CACHE), Off(ATTR_NAME_SMR_VIRTUALIZATION_SUPPORTED)}},
    };
    for (const Case& c : cases) {
        // The lambda captures nothing, so it converts to the Publisher function pointer and runs
        // both publishers on the same read.
        Run(
            [](Schema::ArrayController& controller, const Schema::ArrayController::IdentifyReply& identify,
               const Schema::ArrayController::FeaturePagesReply& pages, uint8_t available) {
                Operations::PublishNoBatteryWriteCacheFlag(controller, identify, pages, available);
                Operations::PublishSmrVirtualizationFlag(controller, identify, pages, available);
            },
            c);
    }
}

TEST_F(SplitCacheEraseFlags, EraseAndRebuild)
{
    // OEM-id attribute added to the first and fourth rows. The all-RAID RPI flag turns on only
    // with it, as the fifth row's other OEM shows.
    const std::vector<Attribute> cisco = {{ATTR_NAME_CONTROLLER_OEM_ID, ATTR_VALUE_CONTROLLER_OEM_ID_CISCO}};
    // Page 4/1's bytes drive the capability flags, and page 4/2's bytes drive the erase and
    // sanitize placement flags. A shorter page leaves the flags of its missing bytes off, or
    // absent for the placements. With every page missing, byte 118 is not used.
    const Case cases[] = {
        {"page 4/1 with every bit, page 4/2 with placements", Personality::FeaturePages,
         [](auto& s) { Pages(s, {Page(4, 1, {0xFE, 0x02, 0x01}), Page(4, 2, {0x05, 0x02})}); },
         {On(ATTR_NAME_BMIC_SENSOR_SUPPORTED), On(ATTR_NAME_CONTROLLER_SANITIZE_SUPPORTED),
          On(ATTR_NAME_LOGICAL_DRIVE_ERASE_SUPPORTED), On(ATTR_NAME_MODIFY_REBUILD_MODE_SUPPORTED),
          On(ATTR_NAME_IS_ROLLBACK_SUPPORTED), On(ATTR_NAME_RAPID_PARITY_INITIALIZATION_SUPPORTED),
          On(ATTR_NAME_ENHANCED_RPI_SUPPORTED), On(ATTR_NAME_RAPID_REBUILD_SUPPORTED),
          On(ATTR_NAME_ALL_RAID_RPI_SUPPORTED), On(ATTR_NAME_DRIVE_ERASE_ENABLED), On(ATTR_NAME_DRIVE_ERASE_SUPPORTED),
          On(ATTR_NAME_DRIVE_ERASE_ON_RAID), Off(ATTR_NAME_DRIVE_ERASE_ON_HBA), On(ATTR_NAME_DRIVE_ERASE_ON_MIXED),
          Off(ATTR_NAME_SANITIZE_ON_RAID), On(ATTR_NAME_SANITIZE_ON_HBA), Off(ATTR_NAME_SANITIZE_ON_MIXED)},
         cisco},
        {"page 4/1 with one data byte, page 4/2 with one", Personality::FeaturePages,
         [](auto& s) { Pages(s, {Page(4, 1, {0x82}), Page(4, 2, {0x01})}); },
         {Off(ATTR_NAME_BMIC_SENSOR_SUPPORTED), On(ATTR_NAME_RAPID_PARITY_INITIALIZATION_SUPPORTED),
          Off(ATTR_NAME_ALL_RAID_RPI_SUPPORTED), Off(ATTR_NAME_DRIVE_ERASE_ENABLED), On(ATTR_NAME_DRIVE_ERASE_SUPPORTED),
          On(ATTR_NAME_DRIVE_ERASE_ON_RAID), Absent(ATTR_NAME_SANITIZE_ON_RAID)}},
        {"pages all absent", Personality::FeaturePages, [](auto& s) { s.flagReplies.vodAceByte118 = 0x03; },
         {Off(ATTR_NAME_BMIC_SENSOR_SUPPORTED), Off(ATTR_NAME_DRIVE_ERASE_SUPPORTED),
          Off(ATTR_NAME_LOGICAL_DRIVE_ERASE_SUPPORTED), Absent(ATTR_NAME_DRIVE_ERASE_ON_RAID),
          Absent(ATTR_NAME_SANITIZE_ON_HBA)}},
        {"identify words at 268 and 286", Personality::IdentifyOnly,
         [](auto& s) {
             // On an identify-only controller, these words and byte 118 turn every capability flag
             // on, but the placement flags stay absent.
             Extended(s, 1u << 16 | 1u << 22 | 1u << 23 | 1u << 29, 1u << 10 | 1u << 11 | 1u << 17 | 1u << 18);
             // Byte 118 set to 0x03 gives both drive-erase flags here. The "not extended" row's
             // 0x01 gives erase supported but not enabled.
             s.flagReplies.vodAceByte118 = 0x03;
         },
         {On(ATTR_NAME_BMIC_SENSOR_SUPPORTED), On(ATTR_NAME_CONTROLLER_SANITIZE_SUPPORTED),
          On(ATTR_NAME_LOGICAL_DRIVE_ERASE_SUPPORTED), On(ATTR_NAME_MODIFY_REBUILD_MODE_SUPPORTED),
          On(ATTR_NAME_IS_ROLLBACK_SUPPORTED), On(ATTR_NAME_RAPID_PARITY_INITIALIZATION_SUPPORTED),
          On(ATTR_NAME_ENHANCED_RPI_SUPPORTED), On(ATTR_NAME_RAPID_REBUILD_SUPPORTED),
          On(ATTR_NAME_ALL_RAID_RPI_SUPPORTED), On(ATTR_NAME_DRIVE_ERASE_ENABLED), On(ATTR_NAME_DRIVE_ERASE_SUPPORTED),
          Absent(ATTR_NAME_DRIVE_ERASE_ON_RAID), Absent(ATTR_NAME_SANITIZE_ON_RAID)},
         cisco},
        {"the all-RAID bit on another OEM, logical-drive erase not supported", Personality::IdentifyOnly,
         [](auto& s) { Extended(s, 0, 1u << 6 | 1u << 18); },
         {Off(ATTR_NAME_ALL_RAID_RPI_SUPPORTED), Off(ATTR_NAME_LOGICAL_DRIVE_ERASE_SUPPORTED)}},
        {"extended to 280: the word at 286 counts as clear", Personality::IdentifyOnly,
         [](auto& s) { Extended(s, 1u << 29, 1u << 17, 280); },
         {Off(ATTR_NAME_BMIC_SENSOR_SUPPORTED), Off(ATTR_NAME_LOGICAL_DRIVE_ERASE_SUPPORTED),
          On(ATTR_NAME_RAPID_REBUILD_SUPPORTED)}},
        {"not extended: only byte 118 counts", Personality::IdentifyOnly,
         [](auto& s) { s.flagReplies.vodAceByte118 = 0x01; },
         {Off(ATTR_NAME_LOGICAL_DRIVE_ERASE_SUPPORTED), Off(ATTR_NAME_RAPID_REBUILD_SUPPORTED),
          Off(ATTR_NAME_DRIVE_ERASE_ENABLED), On(ATTR_NAME_DRIVE_ERASE_SUPPORTED)}},
        {"no RAID features: the sensor flag and the placements only", Personality::FeaturePages,
         [](auto& s) {
             // With no RAID features, only the sensor flag and the placement flags are published;
             // the RAID-only flags stay absent.
             Pages(s, {Page(4, 1, {0xFE, 0x02}), Page(4, 2, {0x01})});
             s.controllerMode = 1;
         },
         {On(ATTR_NAME_BMIC_SENSOR_SUPPORTED), On(ATTR_NAME_DRIVE_ERASE_ON_RAID), On(ATTR_NAME_DRIVE_ERASE_SUPPORTED),
          Absent(ATTR_NAME_LOGICAL_DRIVE_ERASE_SUPPORTED), Absent(ATTR_NAME_RAPID_REBUILD_SUPPORTED)}},
    };
    // Every row runs through the erase-and-rebuild publisher.
    for (const Case& c : cases) Run(Operations::PublishEraseAndRebuildFlags, c);
}

TEST_F(SplitCacheEraseFlags, SanitizeFollowsTheSwitch)
{
    // With the switch at 0, sanitize support stays off even when the page bit or the identify bit
    // is set. TearDown restores the switch.
    Operations::SanitizeSupportSwitch = 0;
    const Case cases[] = {
        {"page 4/1 bit 2", Personality::FeaturePages, [](auto& s) { Pages(s, {Page(4, 1, {0x04}), Page(4, 2, {})}); },
         {Off(ATTR_NAME_CONTROLLER_SANITIZE_SUPPORTED)}},
        {"identify bit 11 at 286", Personality::IdentifyOnly, [](auto& s) { Extended(s, 0, 1u << 11); },
         {Off(ATTR_NAME_CONTROLLER_SANITIZE_SUPPORTED)}},
    };
    for (const Case& c : cases) Run(Operations::PublishEraseAndRebuildFlags, c);
}

TEST_F(SplitCacheEraseFlags, Requery)
{
    // Builds the added attributes: the name always, and the family and firmware version only when
    // they are not null.
    const auto named = [](const char* name, const char* family, const char* firmware) {
        std::vector<Attribute> attributes = {{ATTR_NAME_CONTROLLER_NAME, name}};
        if (family != nullptr) attributes.push_back({ATTR_NAME_CONTROLLER_FIRMWARE_FAMILY, family});
        if (firmware != nullptr) attributes.push_back({ATTR_NAME_FIRMWARE_VERSION, firmware});
        return attributes;
    };
    const char* toskary = ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_TOSKARY;
    const char* toskaryName = ATTR_VALUE_CONTROLLER_NAME_TOSKARY_01;
    // With feature pages, only page 14/2's second data byte counts, so a one-byte page is off even
    // with a Fendric name. Identify-only controllers are on for the series name, the product
    // data's further name, or the Toskary family at or above its minimum version. A missing
    // version, a version below the minimum, or another family gives off.
    const Case cases[] = {
        {"page 14/2 data byte 1", Personality::FeaturePages, [](auto& s) { Pages(s, {Page(14, 2, {0x00, 0x01})}); },
         {On(ATTR_NAME_REQUERY_COMMAND_SUPPORTED)}},
        {"page 14/2 with one data byte", Personality::FeaturePages,
         [](auto& s) { Pages(s, {Page(14, 2, {0x01})}); }, {Off(ATTR_NAME_REQUERY_COMMAND_SUPPORTED)},
         named(ATTR_VALUE_CONTROLLER_NAME_FENDRIC_01, nullptr, nullptr)},
        {"a name of the series", Personality::IdentifyOnly, nullptr, {On(ATTR_NAME_REQUERY_COMMAND_SUPPORTED)},
         named(ATTR_VALUE_CONTROLLER_NAME_FENDRIC_03, toskary, "0.10")},
        {"the product data's further name", Personality::IdentifyOnly, nullptr,
         {On(ATTR_NAME_REQUERY_COMMAND_SUPPORTED)}, named(Operations::RequeryCommandController, nullptr, nullptr)},
        {"family at the minimum version", Personality::IdentifyOnly, nullptr, {On(ATTR_NAME_REQUERY_COMMAND_SUPPORTED)},
         named(toskaryName, toskary, Operations::ToskaryRequeryMinimumVersion)},
        {"family below the minimum version", Personality::IdentifyOnly, nullptr,
         {Off(ATTR_NAME_REQUERY_COMMAND_SUPPORTED)}, named(toskaryName, toskary, "4.99")},
        {"family without a firmware version", Personality::IdentifyOnly, nullptr,
         {Off(ATTR_NAME_REQUERY_COMMAND_SUPPORTED)}, named(toskaryName, toskary, nullptr)},
        {"another family", Personality::IdentifyOnly, nullptr, {Off(ATTR_NAME_REQUERY_COMMAND_SUPPORTED)},
         named(ATTR_VALUE_CONTROLLER_NAME_SULVANE_01, ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_SULVANE, "9.00")},
    };
    // Every row runs through the requery-flag publisher.
    for (const Case& c : cases) Run(Operations::PublishRequeryCommandFlag, c);
}

}  // namespace
