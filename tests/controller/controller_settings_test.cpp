// The settings publisher on SENSE CONTROLLER PARAMETERS and the port records
// of SENSE SUBSYSTEM INFORMATION, and the surface-analysis publisher on
// SENSE SURFACE STATUS, each reply read from a simulated controller of both
// personalities.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "flag_attributes.h"
#include "settings_machine.h"
#include "velk/operations/controller/ControllerSettingsPublishers.h"

namespace {

using namespace settingstest;
using flagtest::Absent;
using flagtest::Expected;
using flagtest::Off;
using flagtest::On;
using Settings = sim::CissControllerSettings;

class ControllerSettings : public SettingsMachine {
protected:
    // Reads the parameters and subsystem information and runs the settings
    // publisher on them.
    void PublishSettings(Schema::ArrayController& controller)
    {
        // Both replies are read through the simulated controller before the publisher runs,
        // because the publisher takes them as arguments rather than sending the commands itself.
        const auto parameters = Sense<SenseControllerParametersTrait>(controller);
        const auto subsystem = Sense<SenseSubsystemInformationTrait>(controller);
        // The identify data, feature pages and page availability passed here are members inherited
        // from SettingsMachine, so each test's choice of personality reaches the publisher through
        // them.
        Operations::PublishControllerSettings(controller, identify_, parameters, subsystem, "", featurePages_,
                                              pagesAvailable_);
    }
};

// With the mixed-mode support flag set, the port mode bytes are scanned internal ports first and
// then external ones. The scan decides the all-ports-match flag and the controller mode. Without
// the support flag, neither attribute is published.
TEST_F(ControllerSettings, PortModesGiveTheControllerModeWhenMixedModeIsSupported)
{
    // One row per port layout: the mode byte of each internal and external port, whether mixed
    // mode is advertised, and the attributes expected afterwards.
    struct Case {
        std::vector<uint8_t> internal;
        std::vector<uint8_t> external;
        bool mixedModeSupported;
        std::vector<Expected> expected;
    };
    const char* mode = ATTR_NAME_CONTROLLER_MODE;
    // Reading the rows: all zeros give the KORVEX mode and all ones give HBA. A 255 byte does not
    // break a match, as in {0, 255, 0}. A lone 255 or no ports at all still match but yield the
    // mixed mode. The values 2 and 7 turn the match off and give mixed.
    const Case cases[] = {
        {{0, 0}, {0}, true, {On(ATTR_NAME_ALL_PORTS_MATCH), {mode, ATTR_VALUE_CONTROLLER_MODE_KORVEX}}},
        {{0, 255, 0}, {}, true, {On(ATTR_NAME_ALL_PORTS_MATCH), {mode, ATTR_VALUE_CONTROLLER_MODE_KORVEX}}},
        {{1, 1}, {}, true, {On(ATTR_NAME_ALL_PORTS_MATCH), {mode, ATTR_VALUE_CONTROLLER_MODE_HBA}}},
        // The scan stops at the second port: one RAID and one HBA port counted.
        {{0, 1, 1}, {}, true, {Off(ATTR_NAME_ALL_PORTS_MATCH), {mode, ATTR_VALUE_CONTROLLER_MODE_MIXED}}},
        // External ports continue the internal ones' scan.
        {{1}, {0}, true, {Off(ATTR_NAME_ALL_PORTS_MATCH), {mode, ATTR_VALUE_CONTROLLER_MODE_MIXED}}},
        {{255}, {}, true, {On(ATTR_NAME_ALL_PORTS_MATCH), {mode, ATTR_VALUE_CONTROLLER_MODE_MIXED}}},
        {{}, {}, true, {On(ATTR_NAME_ALL_PORTS_MATCH), {mode, ATTR_VALUE_CONTROLLER_MODE_MIXED}}},
        {{2, 2}, {7}, true, {Off(ATTR_NAME_ALL_PORTS_MATCH), {mode, ATTR_VALUE_CONTROLLER_MODE_MIXED}}},
        {{1, 1}, {}, false, {Absent(ATTR_NAME_ALL_PORTS_MATCH), Absent(mode)}},
    };
    // Every row runs once for each personality in kPersonalities, so both ways of reading the
    // controller must agree on the result.
    for (const Personality personality : kPersonalities) {
        for (size_t i = 0; i < std::size(cases); ++i) {
            const Case& c = cases[i];
            // A fresh Settings object per row keeps one row's port bytes from leaking into the
            // next.
            Settings settings;
            // The byte vectors become the internal and external port records that the simulated
            // SENSE SUBSYSTEM INFORMATION reply returns.
            settings.settingsReplies.internalPorts.assign(c.internal.begin(), c.internal.end());
            settings.settingsReplies.externalPorts.assign(c.external.begin(), c.external.end());
            Schema::ArrayController& controller =
                Make(ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_TOSKARY, personality, settings);
            // The last row leaves this flag unset and expects both the match flag and the mode to
            // be absent, not merely defaulted.
            if (c.mixedModeSupported) SetFlag(controller, ATTR_NAME_HBA_MIXED_MODE_SUPPORTED);
            PublishSettings(controller);
            // The label joins the personality name and the row index so a failure names the exact
            // combination.
            flagtest::ExpectAttributes(controller, c.expected,
                                       std::string(identifytest::Name(personality)) + ", case " + std::to_string(i));
        }
    }
}

// Parameters that say the opposite of a controller without logical drives,
// and the support flags that let every optional setting through.
Settings BusyParameters()
{
    // Every field below is set to a value the publisher can tell apart from its output for a
    // controller without logical drives. Tests then change one field at a time from this base.
    Settings settings;
    Settings::SettingsReplies& r = settings.settingsReplies;
    // Chained assignment turns on four boolean parameters at once.
    r.inconsistencyRepair = r.degradedPerformance = r.inconsistencyEvents = r.raid1WriteBuffering = true;
    r.requestCoalescing = false;
    // Queue depth 16 is published as the 16 value. The row that sets 64 expects no queue-depth
    // attribute, since 64 is outside the accepted list.
    r.queueDepth = 16;
    r.elevatorSortDisabled = true;
    // Priority 200 is published as the high rebuild priority. With rapid rebuild, 70 maps to rapid
    // high and 72 to rapid medium.
    r.rebuildPriority = 200;
    // An expand priority of 0 is expected to publish as the low expand priority whenever a
    // transformation cache is present.
    r.expandPriority = 0;
    r.postPromptTimeout = 15;
    r.driveWriteCache = r.failSmartDrives = r.predictiveSpareRebuild = true;
    // The 16 bytes are published as 32 uppercase hex digits, "600508B100000000000000000000AB01".
    // The secondary boot volume, left zero, is expected as 32 zeros.
    r.primaryBootVolume = {0x60, 0x05, 0x08, 0xB1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xAB, 0x01};
    r.manualRebuild = r.rightPhys = r.notifyDriver = true;
    // Latency scheduler 3 is expected as the middle-50 setting. The row using 9 expects the
    // default setting instead.
    r.latencyScheduler = 3;
    // The two cache error handling values are published as plain decimal text, "7" and "9".
    r.dataCacheErrorHandling = 7;
    r.instructionCacheErrorHandling = 9;
    return settings;
}

// The support flags earlier publishers of the read leave for the optional settings.
constexpr const char* kSupportFlags[] = {
    ATTR_NAME_BOOT_VOLUME_SUPPORTED,
    ATTR_NAME_VOD_SUPPORTED,
    ATTR_NAME_FIRMWARE_SUPPORTS_INCONSISTENCY_EVENT_NOTIFICATION_CONTROL,
    ATTR_NAME_ENABLE_DISABLE_RIGHT_PHYS_SUPPORTED,
    ATTR_NAME_NOTIFY_DRIVER_ON_EVENT_SUPPORTED,
    ATTR_NAME_FLEXIBLE_LATENCY_SCHEDULER_SUPPORTED,
    ATTR_NAME_DCACHE_ERROR_HANDLING_SUPPORTED,
    ATTR_NAME_ICACHE_ERROR_HANDLING_SUPPORTED,
};

// Publishes every flag in kSupportFlags with one value. The default of true lets each optional
// setting through, and false is used to show that those settings then disappear.
void Support(Schema::ArrayController& controller, bool supported = true)
{
    for (const char* name : kSupportFlags) {
        Operations::PublishFlag(controller, name, supported);
    }
}

// Each row starts from BusyParameters, changes at most one reply field and the controller state,
// then checks only the attributes that the row is about.
TEST_F(ControllerSettings, ParametersBecomeSettings)
{
    // The settings hook edits the replies before the controller is built. The controller hook runs
    // on the built controller after the support flags and before publishing.
    struct Case {
        const char* what;
        uint8_t logicalDrives;
        std::function<void(Settings&)> settings;
        std::function<void(Schema::ArrayController&)> controller;
        std::vector<Expected> expected;
    };
    // A generic lambda, so the same no-op fits both the Settings hook and the controller hook.
    const auto none = [](auto&) {};
    // A nonzero transformation cache size is what the rows expect to make the expand priority and
    // the current rebuild mode appear. Rows using none expect both to be absent.
    const auto transformation = [](Schema::ArrayController& c) { c.SetTransformationCacheSize(0x100000); };
    // Powerless transformation together with the rapid rebuild flag moves the rebuild priority
    // onto the rapid scale, as the rapid rows expect.
    const auto rapid = [](Schema::ArrayController& c) {
        c.SetPowerlessTransformationSupported(true);
        Operations::PublishFlag(c, ATTR_NAME_RAPID_REBUILD_SUPPORTED, true);
    };
    // In the second row, zero logical drives override the busy bytes. Write cache is expected
    // disabled, the priorities medium, elevator sort enabled and queue depth automatic, whatever
    // BusyParameters said.
    const Case cases[] = {
        {"logical drives present", 1, none, transformation,
         {{ATTR_NAME_POST_PROMPT_TIMEOUT, "15"},
          {ATTR_NAME_DRIVE_WRITE_CACHE, ATTR_VALUE_DRIVE_WRITE_CACHE_ENABLED},
          {ATTR_NAME_BOOT_VOLUME_PRIMARY, "600508B100000000000000000000AB01"},
          {ATTR_NAME_BOOT_VOLUME_SECONDARY, "00000000000000000000000000000000"},
          {ATTR_NAME_EXPAND_PRIORITY, ATTR_VALUE_EXPAND_PRIORITY_LOW},
          {ATTR_NAME_REBUILD_PRIORITY, ATTR_VALUE_REBUILD_PRIORITY_HIGH},
          {ATTR_NAME_ELEVATOR_SORT, ATTR_VALUE_ELEVATOR_SORT_DISABLED},
          {ATTR_NAME_QUEUE_DEPTH, ATTR_VALUE_QUEUE_DEPTH_16},
          {ATTR_NAME_DEGRADED_PERFORMANCE_OPTIMIZATION, ATTR_VALUE_DEGRADED_PERFORMANCE_OPTIMIZATION_ENABLED},
          {ATTR_NAME_INCONSISTENCY_REPAIR_POLICY, ATTR_VALUE_INCONSISTENCY_REPAIR_POLICY_ENABLED},
          On(ATTR_NAME_SURFACE_ANALYSIS_INCONSISTENCY_EVENT_NOTIFICATION),
          Off(ATTR_NAME_FIRMWARE_REQUEST_COALESCING),
          {ATTR_NAME_FAIL_DRIVES_WITH_SMART_ERRORS, ATTR_VALUE_FAIL_DRIVES_WITH_SMART_ERRORS_ENABLED},
          On(ATTR_NAME_RIGHT_PHYS_ENABLED), On(ATTR_NAME_NOTIFY_DRIVER_ON_EVENT),
          {ATTR_NAME_FLEXIBLE_LATENCY_SCHEDULER_SETTING, ATTR_VALUE_FLEXIBLE_LATENCY_SCHEDULER_SETTING_MIDDLE_50},
          {ATTR_NAME_DCACHE_ERROR_HANDLING_VALUE, "7"}, {ATTR_NAME_ICACHE_ERROR_HANDLING_VALUE, "9"},
          {ATTR_NAME_CURRENT_REBUILD_MODE, ATTR_VALUE_CURRENT_REBUILD_MODE_MANUAL}}},
        {"no logical drive: the parameter bytes do not count", 0, none, transformation,
         {{ATTR_NAME_DRIVE_WRITE_CACHE, ATTR_VALUE_DRIVE_WRITE_CACHE_DISABLED},
          {ATTR_NAME_EXPAND_PRIORITY, ATTR_VALUE_EXPAND_PRIORITY_MEDIUM},
          {ATTR_NAME_REBUILD_PRIORITY, ATTR_VALUE_REBUILD_PRIORITY_MEDIUM},
          {ATTR_NAME_ELEVATOR_SORT, ATTR_VALUE_ELEVATOR_SORT_ENABLED},
          {ATTR_NAME_QUEUE_DEPTH, ATTR_VALUE_QUEUE_DEPTH_AUTOMATIC},
          {ATTR_NAME_DEGRADED_PERFORMANCE_OPTIMIZATION, ATTR_VALUE_DEGRADED_PERFORMANCE_OPTIMIZATION_DISABLED},
          {ATTR_NAME_INCONSISTENCY_REPAIR_POLICY, ATTR_VALUE_INCONSISTENCY_REPAIR_POLICY_DISABLED}}},
        {"no logical drive with rapid rebuild", 0, none, rapid,
         {{ATTR_NAME_REBUILD_PRIORITY, ATTR_VALUE_REBUILD_PRIORITY_RAPID_HIGH}}},
        {"rapid rebuild priority 70", 1, [](Settings& s) { s.settingsReplies.rebuildPriority = 70; }, rapid,
         {{ATTR_NAME_REBUILD_PRIORITY, ATTR_VALUE_REBUILD_PRIORITY_RAPID_HIGH},
          {ATTR_NAME_EXPAND_PRIORITY, ATTR_VALUE_EXPAND_PRIORITY_LOW}}},
        {"rapid rebuild priority 72", 1, [](Settings& s) { s.settingsReplies.rebuildPriority = 72; }, rapid,
         {{ATTR_NAME_REBUILD_PRIORITY, ATTR_VALUE_REBUILD_PRIORITY_RAPID_MEDIUM}}},
        {"no transformation: no expand priority nor rebuild mode", 1, none, none,
         {Absent(ATTR_NAME_EXPAND_PRIORITY), Absent(ATTR_NAME_CURRENT_REBUILD_MODE)}},
        {"a queue depth outside the list", 1, [](Settings& s) { s.settingsReplies.queueDepth = 64; }, none,
         {Absent(ATTR_NAME_QUEUE_DEPTH)}},
        {"an unknown latency setting", 1, [](Settings& s) { s.settingsReplies.latencyScheduler = 9; }, none,
         {{ATTR_NAME_FLEXIBLE_LATENCY_SCHEDULER_SETTING, ATTR_VALUE_FLEXIBLE_LATENCY_SCHEDULER_SETTING_DEFAULT}}},
        {"automatic rebuild, coalescing on", 1,
         [](Settings& s) {
             // Switching these two from their busy values shows that the rebuild mode follows the
             // manual flag and that request coalescing follows its own reply bit.
             s.settingsReplies.manualRebuild = false;
             s.settingsReplies.requestCoalescing = true;
         },
         transformation,
         {{ATTR_NAME_CURRENT_REBUILD_MODE, ATTR_VALUE_CURRENT_REBUILD_MODE_AUTOMATIC},
          On(ATTR_NAME_FIRMWARE_REQUEST_COALESCING)}},
        {"drive write cache not reported", 1, [](Settings& s) { s.settingsReplies.driveWriteCacheNotReported = true; },
         none, {Absent(ATTR_NAME_DRIVE_WRITE_CACHE)}},
        {"support flags false", 1, none, [](Schema::ArrayController& c) { Support(c, false); },
         {Absent(ATTR_NAME_BOOT_VOLUME_PRIMARY), Absent(ATTR_NAME_QUEUE_DEPTH),
          Absent(ATTR_NAME_SURFACE_ANALYSIS_INCONSISTENCY_EVENT_NOTIFICATION), Absent(ATTR_NAME_RIGHT_PHYS_ENABLED),
          Absent(ATTR_NAME_NOTIFY_DRIVER_ON_EVENT), Absent(ATTR_NAME_FLEXIBLE_LATENCY_SCHEDULER_SETTING),
          Absent(ATTR_NAME_DCACHE_ERROR_HANDLING_VALUE), Absent(ATTR_NAME_ICACHE_ERROR_HANDLING_VALUE),
          {ATTR_NAME_REBUILD_PRIORITY, ATTR_VALUE_REBUILD_PRIORITY_HIGH}}},
    };
    // Rows repeat for each personality so parameter decoding is checked on both read paths.
    for (const Personality personality : kPersonalities) {
        for (const Case& c : cases) {
            // The logical drive count goes to Make, which presumably places that many drives on
            // the simulated controller. The busy base is rebuilt each time because the hooks
            // change it.
            Settings settings = BusyParameters();
            c.settings(settings);
            Schema::ArrayController& controller =
                Make(ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_TOSKARY, personality, settings, c.logicalDrives);
            // Support runs before the row's controller hook so the "support flags false" row can
            // turn the flags back off.
            Support(controller);
            c.controller(controller);
            PublishSettings(controller);
            flagtest::ExpectAttributes(controller, c.expected,
                                       std::string(identifytest::Name(personality)) + ", " + c.what);
        }
    }
}

// A controller in HBA mode does not report RAID features. Only the first settings are published,
// and the RAID-only attributes that were published beforehand must be removed.
TEST_F(ControllerSettings, WithoutRaidFeaturesOnlyTheFirstSettingsStandAndThreeAreGone)
{
    for (const Personality personality : kPersonalities) {
        Settings settings = BusyParameters();
        settings.controllerMode = controllertest::kHbaMode;
        Schema::ArrayController& controller =
            Make(ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_TOSKARY, personality, settings, 1);
        // ASSERT ends the whole test, not only this personality, if the HBA mode does not turn
        // RAID features off, since every later expectation depends on it.
        ASSERT_FALSE(controller.AreRaidFeaturesReported());
        Support(controller);
        // These three are published as true first, so their absence afterwards shows that the
        // publisher removes them rather than merely skipping them.
        for (const char* name : {ATTR_NAME_SURFACE_ANALYSIS_INCONSISTENCY_EVENT_NOTIFICATION,
                                 ATTR_NAME_RAID1_WRITE_BUFFERING, ATTR_NAME_FIRMWARE_REQUEST_COALESCING}) {
            Operations::PublishFlag(controller, name, true);
        }
        PublishSettings(controller);
        flagtest::ExpectAttributes(controller,
                                   {{ATTR_NAME_POST_PROMPT_TIMEOUT, "15"},
                                    {ATTR_NAME_DRIVE_WRITE_CACHE, ATTR_VALUE_DRIVE_WRITE_CACHE_ENABLED},
                                    {ATTR_NAME_BOOT_VOLUME_PRIMARY, "600508B100000000000000000000AB01"},
                                    Absent(ATTR_NAME_SURFACE_ANALYSIS_INCONSISTENCY_EVENT_NOTIFICATION),
                                    Absent(ATTR_NAME_RAID1_WRITE_BUFFERING),
                                    Absent(ATTR_NAME_FIRMWARE_REQUEST_COALESCING),
                                    Absent(ATTR_NAME_REBUILD_PRIORITY), Absent(ATTR_NAME_ELEVATOR_SORT),
                                    Absent(ATTR_NAME_FAIL_DRIVES_WITH_SMART_ERRORS)},
                                   identifytest::Name(personality));
    }
}

// When the controller offers feature pages, page 2/1 decides RAID1 write buffering and predictive
// spare rebuild support. Only the identify-only personality takes these from the identify bits.
TEST_F(ControllerSettings, WriteBufferingAndSpareRebuildSupportComeFromThePageOrTheIdentifyData)
{
    struct Case {
        Personality personality;
        std::vector<uint8_t> page;  // feature page 2/1, when the controller offers pages
        bool supported, configurable, spare;
        std::vector<Expected> expected;
    };
    // The first three rows give the identify bits the opposite of what the page says, so the
    // expected results can only come from the page. The two identify-only rows switch all three
    // bits together.
    const Case cases[] = {
        {Personality::FeaturePages, {0x08, 0, 0x04}, false, true, false,
         {On(ATTR_NAME_FIRMWARE_SUPPORTS_RAID1_WRITE_BUFFERING),
          On(ATTR_NAME_FIRMWARE_SUPPORTS_CONFIGURING_RAID1_WRITE_BUFFERING), On(ATTR_NAME_RAID1_WRITE_BUFFERING),
          On(ATTR_NAME_PREDICTIVE_SPARE_REBUILD_SUPPORTED),
          {ATTR_NAME_PREDICTIVE_SPARE_REBUILD, ATTR_VALUE_PREDICTIVE_SPARE_REBUILD_ENABLED}}},
        // A page too short for data byte 2, and identify bits that do not count.
        {Personality::FeaturePages, {0x08, 0}, true, false, true,
         {On(ATTR_NAME_FIRMWARE_SUPPORTS_RAID1_WRITE_BUFFERING),
          Off(ATTR_NAME_FIRMWARE_SUPPORTS_CONFIGURING_RAID1_WRITE_BUFFERING),
          Off(ATTR_NAME_PREDICTIVE_SPARE_REBUILD_SUPPORTED), Absent(ATTR_NAME_PREDICTIVE_SPARE_REBUILD)}},
        {Personality::FeaturePages, {0, 0, 0}, true, false, true,
         {Off(ATTR_NAME_FIRMWARE_SUPPORTS_RAID1_WRITE_BUFFERING), Absent(ATTR_NAME_RAID1_WRITE_BUFFERING),
          Off(ATTR_NAME_PREDICTIVE_SPARE_REBUILD_SUPPORTED)}},
        {Personality::IdentifyOnly, {}, true, true, true,
         {On(ATTR_NAME_FIRMWARE_SUPPORTS_RAID1_WRITE_BUFFERING),
          On(ATTR_NAME_FIRMWARE_SUPPORTS_CONFIGURING_RAID1_WRITE_BUFFERING), On(ATTR_NAME_RAID1_WRITE_BUFFERING),
          On(ATTR_NAME_PREDICTIVE_SPARE_REBUILD_SUPPORTED),
          {ATTR_NAME_PREDICTIVE_SPARE_REBUILD, ATTR_VALUE_PREDICTIVE_SPARE_REBUILD_ENABLED}}},
        {Personality::IdentifyOnly, {}, false, false, false,
         {Off(ATTR_NAME_FIRMWARE_SUPPORTS_RAID1_WRITE_BUFFERING),
          Off(ATTR_NAME_FIRMWARE_SUPPORTS_CONFIGURING_RAID1_WRITE_BUFFERING), Absent(ATTR_NAME_RAID1_WRITE_BUFFERING),
          Off(ATTR_NAME_PREDICTIVE_SPARE_REBUILD_SUPPORTED), Absent(ATTR_NAME_PREDICTIVE_SPARE_REBUILD)}},
    };
    // This test does not loop over kPersonalities, because each row names the personality it
    // needs.
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        Settings settings = BusyParameters();
        // Only the feature-page personality gets the page, and an empty page vector still yields a
        // page with no data bytes.
        if (c.personality == Personality::FeaturePages) {
            settings.featurePages = {flagtest::Page(2, 1, c.page)};
        }
        // The identify-side bits are set in every row, so the feature-page rows also show that
        // these bits are ignored there.
        settings.settingsReplies.raid1WriteBufferingSupported = c.supported;
        settings.settingsReplies.raid1WriteBufferingConfigurable = c.configurable;
        settings.settingsReplies.predictiveSpareRebuildSupported = c.spare;
        // One logical drive keeps the busy parameters in force, so a supported feature also shows
        // its current setting.
        Schema::ArrayController& controller = Make(ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_TOSKARY, c.personality,
                                                   settings, 1);
        PublishSettings(controller);
        flagtest::ExpectAttributes(controller, c.expected, "case " + std::to_string(i));
    }
}

// Same machine as ControllerSettings but without its helper, because this test calls the
// surface-analysis publisher directly.
class SurfaceAnalysis : public SettingsMachine {};

TEST_F(SurfaceAnalysis, DelayAndParallelScansComeFromTheSurfaceStatus)
{
    using Scans = Settings::SettingsReplies::ParallelSurfaceScans;
    // One row per surface status: the delay value, the optional parallel scan counts, and whether
    // the alternate delay algorithm is reported.
    struct Case {
        uint16_t delay;
        std::optional<Scans> scans;
        bool alternateDelay;
        std::vector<Expected> expected;
    };
    // A delay of 1 yields delay "0", extended "1" and aggressive mode on. A delay of 25 yields "2"
    // and "25" with aggressive mode off. Scans {4, 2} become max 4 and current 2, while {1, 1} or
    // no scans at all turn parallel scanning off.
    const Case cases[] = {
        {1, std::nullopt, false,
         {{ATTR_NAME_SURFACE_ANALYSIS_DELAY, "0"}, {ATTR_NAME_SURFACE_ANALYSIS_DELAY_EXTENDED, "1"},
          On(ATTR_NAME_SURFACE_ANALYSIS_MODE_AGGRESSIVE), Off(ATTR_NAME_PARALLEL_SURFACE_SCAN_SUPPORTED),
          Absent(ATTR_NAME_CURRENT_PARALLEL_SURFACE_SCAN_COUNT), Absent(ATTR_NAME_MAX_PARALLEL_SURFACE_SCAN_COUNT)}},
        {25, Scans{4, 2}, false,
         {{ATTR_NAME_SURFACE_ANALYSIS_DELAY, "2"}, {ATTR_NAME_SURFACE_ANALYSIS_DELAY_EXTENDED, "25"},
          Off(ATTR_NAME_SURFACE_ANALYSIS_MODE_AGGRESSIVE), On(ATTR_NAME_PARALLEL_SURFACE_SCAN_SUPPORTED),
          {ATTR_NAME_CURRENT_PARALLEL_SURFACE_SCAN_COUNT, "2"}, {ATTR_NAME_MAX_PARALLEL_SURFACE_SCAN_COUNT, "4"}}},
        {0, Scans{1, 1}, false,
         {{ATTR_NAME_SURFACE_ANALYSIS_DELAY, "0"}, Off(ATTR_NAME_PARALLEL_SURFACE_SCAN_SUPPORTED),
          Absent(ATTR_NAME_CURRENT_PARALLEL_SURFACE_SCAN_COUNT)}},
        // The alternate delay algorithm: the four stay removed.
        {25, Scans{4, 2}, true,
         {Absent(ATTR_NAME_SURFACE_ANALYSIS_DELAY), Absent(ATTR_NAME_PARALLEL_SURFACE_SCAN_SUPPORTED),
          Absent(ATTR_NAME_CURRENT_PARALLEL_SURFACE_SCAN_COUNT), Absent(ATTR_NAME_MAX_PARALLEL_SURFACE_SCAN_COUNT),
          Absent(ATTR_NAME_SURFACE_ANALYSIS_DELAY_EXTENDED)}},
    };
    for (const Personality personality : kPersonalities) {
        for (size_t i = 0; i < std::size(cases); ++i) {
            const Case& c = cases[i];
            Settings settings;
            settings.settingsReplies.surfaceDelay = c.delay;
            // std::nullopt leaves the parallel scan counts out of the simulated SENSE SURFACE
            // STATUS reply altogether.
            settings.settingsReplies.parallelSurfaceScans = c.scans;
            settings.settingsReplies.alternateSurfaceDelay = c.alternateDelay;
            Schema::ArrayController& controller =
                Make(ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_TOSKARY, personality, settings);
            // What an earlier read left.
            for (const char* name : {ATTR_NAME_SURFACE_ANALYSIS_DELAY, ATTR_NAME_CURRENT_PARALLEL_SURFACE_SCAN_COUNT,
                                     ATTR_NAME_MAX_PARALLEL_SURFACE_SCAN_COUNT}) {
                // The value "8" matches no row's expected result, so every check proves the
                // publisher replaced or removed what an earlier read left.
                controller.AddAttribute(Attribute(name, "8"));
            }
            // The support flag starts true, so rows expecting it off or absent show that the
            // publisher clears it.
            Operations::PublishFlag(controller, ATTR_NAME_PARALLEL_SURFACE_SCAN_SUPPORTED, true);
            // Only the surface status reply is read here, and the publisher gets it together with
            // the fixture's identify data.
            Operations::PublishSurfaceAnalysisSettings(controller, identify_,
                                                       Sense<SenseSurfaceStatusTrait>(controller));
            flagtest::ExpectAttributes(controller, c.expected,
                                       std::string(identifytest::Name(personality)) + ", case " + std::to_string(i));
        }
    }
}

}  // namespace
