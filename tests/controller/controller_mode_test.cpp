// The HBA-mode publisher on simulated controllers of both personalities: the
// supported modes, the current and pending controller mode, a pending change
// and the large-write cache bypass threshold.

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "identify_controller.h"
#include "velk/operations/controller/ControllerModePublishers.h"
#include "velk/schema/ControllerAttributes.h"

namespace {

using identifytest::Personality;

// Masks the cases write into the simulated identify reply. kHbaSupported goes into featureBits,
// while kPlexor and kMixed both go into moreFeatureBits, so a case can set either Plexor or mixed
// support on its own.
constexpr uint32_t kHbaSupported = 1u << 25;  // identify word 184
constexpr uint32_t kPlexor = 1u << 5;         // identify word 286
constexpr uint32_t kMixed = 1u << 12;

// Each publish starts from a fresh controller read through the inherited Read, so no attribute or
// command carries over from one case to the next.
class ControllerMode : public identifytest::IdentifiedController {
protected:
    // Feature page 1/1 says the bypass threshold is supported.
    static sim::CissControllerSettings Settings(Personality personality) {
        sim::CissControllerSettings settings;
        // Extends the identify reply to 300 bytes in both personalities. Mode fields past the
        // basic reply, such as byte 292, then come from the settings instead of being cut off.
        settings.identifyDetails.extendedLength = 300;
        // Only the feature-page personality gets page 1/1. Its single byte 0x08 is the bit the
        // comment above names, so IdentifyOnly runs have no page that can report the bypass
        // threshold.
        if (personality == Personality::FeaturePages) settings.featurePages.push_back({1, 1, {0x08}});
        return settings;
    }

    Common::shared_ptr<Schema::ArrayController> Publish(const sim::CissControllerSettings& settings) {
        // Commands() is called with its result dropped between the read and the publish. The
        // closing check in a case then compares only what PublishHbaModeInfo sent against
        // parametersRead.
        identifytest::ControllerRead read = Read(settings);
        Commands();
        identifytest::ProbeOperation operation;
        // The publisher writes its attributes onto the controller passed by reference. The shared
        // pointer is returned so the caller can inspect them after the read object goes out of
        // scope.
        Operations::PublishHbaModeInfo(operation, *read.controller, read.identify, read.featurePages,
                                       read.pagesAvailable);
        return read.controller;
    }
};

// One publisher scenario. set adjusts the personality's base settings. expected maps attribute
// name to published text, absent lists names that must not be published, and parametersRead says
// whether exactly one kParameters read ("BMIC READ 0x64") was sent.
struct Case {
    const char* what;
    std::function<void(sim::CissControllerSettings&)> set;
    std::map<std::string, std::string> expected;
    std::vector<std::string> absent;
    bool parametersRead;
};

TEST_F(ControllerMode, RepliesToAttributes) {
    const Case cases[] = {
        {"no mode supported, RAID mode: no command",
         [](sim::CissControllerSettings& s) { s.controllerMode = 0; },
         {{ATTR_NAME_HBA_MODE_SUPPORTED, ATTR_VALUE_HBA_MODE_SUPPORTED_FALSE},
          {ATTR_NAME_PLEXOR_MODE_SUPPORTED, ATTR_VALUE_PLEXOR_MODE_SUPPORTED_FALSE},
          {ATTR_NAME_HBA_MIXED_MODE_SUPPORTED, ATTR_VALUE_HBA_MIXED_MODE_SUPPORTED_FALSE},
          {ATTR_NAME_CONTROLLER_MODE, ATTR_VALUE_CONTROLLER_MODE_KORVEX}},
         {ATTR_NAME_LARGE_WRITE_CACHE_BYPASS_THRESHOLD_SUPPORTED, ATTR_NAME_HBA_MODE_CHANGED},
         false},
        {"mixed mode wins over the mode byte",
         [](sim::CissControllerSettings& s) {
             // Mode byte 1 (kHbaMode) with the mixed bit set. The published controller mode is
             // MIXED, not HBA, and HBA-enabled and pending mode stay unpublished, so mixed support
             // takes precedence over the mode byte.
             s.controllerMode = 1;
             s.identifyDetails.moreFeatureBits = kMixed;
             s.identifyDetails.configuredMode = 0x08;
         },
         {{ATTR_NAME_HBA_MIXED_MODE_SUPPORTED, ATTR_VALUE_HBA_MIXED_MODE_SUPPORTED_TRUE},
          {ATTR_NAME_CONTROLLER_MODE, ATTR_VALUE_CONTROLLER_MODE_MIXED}},
         {ATTR_NAME_HBA_MODE_CHANGED, ATTR_NAME_HBA_MODE_ENABLED, ATTR_NAME_PENDING_CONTROLLER_MODE},
         true},
        {"Plexor: both mode bits pend an unknown mode; the same boot mode is no change",
         [](sim::CissControllerSettings& s) {
             // Configured and boot mode are both 0x0C. The equal values give HBA_MODE_CHANGED
             // false, while the configured value carrying both mode bits yields a pending mode of
             // UNKNOWN with HBA and mixed mode both enabled.
             s.controllerMode = 1;
             s.identifyDetails.moreFeatureBits = kPlexor;
             s.identifyDetails.configuredMode = 0x0C;
             s.identifyDetails.bootMode = 0x0C;
         },
         {{ATTR_NAME_PLEXOR_MODE_SUPPORTED, ATTR_VALUE_PLEXOR_MODE_SUPPORTED_TRUE},
          {ATTR_NAME_CONTROLLER_MODE, ATTR_VALUE_CONTROLLER_MODE_HBA},
          {ATTR_NAME_HBA_MODE_CHANGED, ATTR_VALUE_HBA_MODE_CHANGED_FALSE},
          {ATTR_NAME_HBA_MODE_ENABLED, ATTR_VALUE_HBA_MODE_ENABLED_TRUE},
          {ATTR_NAME_HBA_MIXED_MODE_ENABLED, ATTR_VALUE_HBA_MIXED_MODE_ENABLED_TRUE},
          {ATTR_NAME_PENDING_CONTROLLER_MODE, ATTR_VALUE_PENDING_CONTROLLER_MODE_UNKNOWN}},
         {},
         true},
        {"Plexor: HBA mode pending, a change from the boot mode",
         [](sim::CissControllerSettings& s) {
             // The mode byte says RAID, but the configured value 0x08 differs from boot value
             // 0x00. HBA_MODE_CHANGED is true, the pending mode is HBA, and mixed mode is not
             // enabled.
             s.controllerMode = 0;
             s.identifyDetails.moreFeatureBits = kPlexor;
             s.identifyDetails.configuredMode = 0x08;
             s.identifyDetails.bootMode = 0x00;
         },
         {{ATTR_NAME_HBA_MODE_CHANGED, ATTR_VALUE_HBA_MODE_CHANGED_TRUE},
          {ATTR_NAME_HBA_MODE_ENABLED, ATTR_VALUE_HBA_MODE_ENABLED_TRUE},
          {ATTR_NAME_HBA_MIXED_MODE_ENABLED, ATTR_VALUE_HBA_MIXED_MODE_ENABLED_FALSE},
          {ATTR_NAME_PENDING_CONTROLLER_MODE, ATTR_VALUE_PENDING_CONTROLLER_MODE_HBA}},
         {},
         true},
        {"HBA only: either mode bit enables HBA mode; a difference outside them is a change",
         [](sim::CissControllerSettings& s) {
             // controllerMode is left at its default. Configured 0x04 and boot 0x05 differ only in
             // bit 0, yet the case expects HBA_MODE_CHANGED true, so any differing bit counts as a
             // change.
             s.identifyDetails.featureBits = kHbaSupported;
             s.identifyDetails.configuredMode = 0x04;
             s.identifyDetails.bootMode = 0x05;
         },
         {{ATTR_NAME_HBA_MODE_SUPPORTED, ATTR_VALUE_HBA_MODE_SUPPORTED_TRUE},
          {ATTR_NAME_HBA_MODE_CHANGED, ATTR_VALUE_HBA_MODE_CHANGED_TRUE},
          {ATTR_NAME_HBA_MODE_ENABLED, ATTR_VALUE_HBA_MODE_ENABLED_TRUE},
          {ATTR_NAME_CONTROLLER_MODE, ATTR_VALUE_CONTROLLER_MODE_KORVEX}},
         {ATTR_NAME_PENDING_CONTROLLER_MODE, ATTR_NAME_HBA_MIXED_MODE_ENABLED},
         true},
        {"an unrecognised mode byte stops the publisher",
         [](sim::CissControllerSettings& s) {
             // Mode byte 2 is neither kRaidMode nor kHbaMode. The publisher stops after
             // CONTROLLER_MODE_UNKNOWN and sends no parameter read, despite HBA support being set.
             s.controllerMode = 2;
             s.identifyDetails.featureBits = kHbaSupported;
         },
         {{ATTR_NAME_CONTROLLER_MODE, ATTR_VALUE_CONTROLLER_MODE_UNKNOWN}},
         {ATTR_NAME_HBA_MODE_CHANGED, ATTR_NAME_LARGE_WRITE_CACHE_BYPASS_THRESHOLD_SUPPORTED},
         false},
    };
    // Every case runs in both personalities. Settings are rebuilt from Settings() each time, so
    // one case's set cannot leak into the next.
    for (Personality personality : {Personality::FeaturePages, Personality::IdentifyOnly}) {
        for (const Case& c : cases) {
            sim::CissControllerSettings settings = Settings(personality);
            c.set(settings);
            const auto controller = Publish(settings);
            const std::string where = std::string(c.what) + ", " + identifytest::Name(personality);
            for (const auto& [name, text] : c.expected) EXPECT_EQ(controller->GetAttributeText(name), text) << where;
            for (const std::string& name : c.absent) EXPECT_FALSE(controller->HasAttribute(name)) << where << ": " << name;
            // parametersRead true means the publisher sent exactly one parameter read and nothing
            // else; false means it sent no command at all.
            EXPECT_EQ(Commands(), c.parametersRead ? std::vector<std::string>{"BMIC READ 0x64"}
                                                   : std::vector<std::string>{})
                << where;
        }
    }
}

TEST_F(ControllerMode, BypassThresholdOnlyFromTheCachePage) {
    struct Case {
        Personality personality;
        uint32_t threshold;
        const char* supported;
        const char* size;  // null: not published
    };
    // With page 1/1, a threshold of 4096 is published as 4096, but a reported 0 is published as
    // 65. Without feature pages, support is FALSE and no size is published, even though the
    // identify data carries 4096.
    const Case cases[] = {
        {Personality::FeaturePages, 4096, ATTR_VALUE_LARGE_WRITE_CACHE_BYPASS_THRESHOLD_SUPPORTED_TRUE, "4096"},
        {Personality::FeaturePages, 0, ATTR_VALUE_LARGE_WRITE_CACHE_BYPASS_THRESHOLD_SUPPORTED_TRUE, "65"},
        {Personality::IdentifyOnly, 4096, ATTR_VALUE_LARGE_WRITE_CACHE_BYPASS_THRESHOLD_SUPPORTED_FALSE, nullptr},
    };
    for (const Case& c : cases) {
        sim::CissControllerSettings settings = Settings(c.personality);
        settings.identifyDetails.featureBits = kHbaSupported;
        settings.identifyDetails.bypassThreshold = c.threshold;
        const auto controller = Publish(settings);
        EXPECT_EQ(controller->GetAttributeText(ATTR_NAME_LARGE_WRITE_CACHE_BYPASS_THRESHOLD_SUPPORTED), c.supported);
        if (c.size == nullptr) {
            EXPECT_FALSE(controller->HasAttribute(ATTR_NAME_LARGE_WRITE_CACHE_BYPASS_THRESHOLD_SIZE));
        } else {
            // The size is stored as an unsigned value, not as text, so the expected string is
            // converted with stoul before comparing.
            EXPECT_EQ(controller->GetAttribute(ATTR_NAME_LARGE_WRITE_CACHE_BYPASS_THRESHOLD_SIZE).GetValue<unsigned int>(),
                      std::stoul(c.size));
        }
    }
}

TEST_F(ControllerMode, FailedParametersLeaveEarlierValues) {
    sim::CissControllerSettings settings = Settings(Personality::FeaturePages);
    settings.identifyDetails.featureBits = kHbaSupported;
    identifytest::ControllerRead read = Read(settings);
    // Seeds HBA_MODE_ENABLED as an earlier read would have left it, so the test can show the
    // failed publish does not remove it.
    read.controller->AddAttribute(Common::pair<std::string, Core::AttributeValue>(
        ATTR_NAME_HBA_MODE_ENABLED, ATTR_VALUE_HBA_MODE_ENABLED_TRUE));
    // From here the parameter read is refused, so the publisher gets past identify-based support
    // but not past that read.
    Refuse("BMIC READ 0x64");
    identifytest::ProbeOperation operation;
    Operations::PublishHbaModeInfo(operation, *read.controller, read.identify, read.featurePages, read.pagesAvailable);
    // HBA support comes from the identify feature bit, so it is still published. The
    // threshold-supported and mode-changed attributes need the parameters and so stay absent.
    EXPECT_EQ(read.controller->GetAttributeText(ATTR_NAME_HBA_MODE_SUPPORTED), ATTR_VALUE_HBA_MODE_SUPPORTED_TRUE);
    EXPECT_EQ(read.controller->GetAttributeText(ATTR_NAME_HBA_MODE_ENABLED), ATTR_VALUE_HBA_MODE_ENABLED_TRUE);
    EXPECT_FALSE(read.controller->HasAttribute(ATTR_NAME_LARGE_WRITE_CACHE_BYPASS_THRESHOLD_SUPPORTED));
    EXPECT_FALSE(read.controller->HasAttribute(ATTR_NAME_HBA_MODE_CHANGED));
}

}  // namespace
