// SSD caching of simulated controllers: support, enablement and cacheable
// RAID levels from feature page 1/2 or identify bytes 124 and 125, the cache
// RAM information read through the controller pass-through (memory and up to
// four algorithm entries, by the information's length), and the size limits.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "flag_attributes.h"
#include "identify_controller.h"
#include "platform/testing.h"
#include "sim/faults.h"
#include "sim/request_log.h"
#include "velk/operations/controller/SSDCachingPublisher.h"
#include "velk/operations/identity/CapabilityMaskSwitches.h"

namespace {

using flagtest::Absent;
using flagtest::Expected;
using flagtest::Off;
using flagtest::On;
using flagtest::Page;
using identifytest::Personality;
using Algorithm = sim::CissControllerSettings::CacheReplies::Algorithm;

// One scenario for Run: a label, the personality the simulated controller takes, an optional hook
// that edits default settings, and the attributes expected afterwards. A null hook leaves the
// settings at their defaults.
struct Case {
    const char* what;
    Personality personality;
    std::function<void(sim::CissControllerSettings&)> settings;
    std::vector<Expected> expected;
};

// Caching supported with every RAID level, version 2, as each personality reports it.
void Supported(sim::CissControllerSettings& s)
{
    // Both the feature-page form and the identify form of the same support are set, so one helper
    // serves either personality. Which form is read depends on the personality Publish is given.
    s.featurePages = {Page(1, 2, {0x3E, 0x01, 0x02})};
    s.cacheReplies.ssdCaching = 0x9F;
    s.cacheReplies.ssdCachingVersion = 2;
}

// Builds count distinct entries. Entry k uses n = k + 1 for its fields: type n, 16n bytes per
// cache line, fixed header 0x1230 + n, then n + 1, n + 2 and n + 3. For k = 1 this gives 2, 32,
// 0x1232, 3, 4, 5, the values AlgorithmEntryFields checks.
std::vector<Algorithm> Algorithms(size_t count)
{
    std::vector<Algorithm> algorithms;
    for (size_t k = 0; k < count; ++k) {
        // The casts wrap past 255. The tests ask for at most six entries, so every field stays
        // distinct.
        const auto n = static_cast<uint8_t>(k + 1);
        algorithms.push_back({n, static_cast<uint8_t>(16 * n), static_cast<uint16_t>(0x1230 + n),
                              static_cast<uint8_t>(n + 1), static_cast<uint8_t>(n + 2), static_cast<uint8_t>(n + 3)});
    }
    return algorithms;
}

class SsdCaching : public identifytest::IdentifiedController {
protected:
    // The Brisca switch and the fault list are process-wide. Restoring the switch to 1 and
    // clearing the faults keeps a test that turned the switch off, or injected a fault, from
    // leaking into the next test.
    void TearDown() override
    {
        Operations::BriscaSupportSwitch = 1;
        sim::faults().clear();
        IdentifiedController::TearDown();
    }

    // Reads the controller with the personality applied, then publishes the RAID support flags
    // before the SSD caching information. The "no RAID features" case expects the caching
    // attributes to be absent rather than Off, so these flags must be set first.
    static identifytest::ControllerRead Publish(const sim::CissControllerSettings& settings, Personality personality)
    {
        identifytest::ControllerRead read = Read(WithPersonality(settings, personality));
        // Only the FeaturePages personality may report feature pages as available. This checks
        // that the simulator honours the personality before anything is published.
        EXPECT_EQ(read.pagesAvailable, personality == Personality::FeaturePages);
        Schema::ArrayController::SetRaidSupportFlags(*read.controller, read.identify, read.featurePages,
                                                     read.pagesAvailable);
        Operations::PublishSSDCachingInfo(*read.controller, read.identify, read.featurePages, read.pagesAvailable);
        return read;
    }

    // Starts from default settings each time, so no case inherits another's changes. Failures are
    // labelled "what (personality name)".
    static void Run(const Case& c)
    {
        sim::CissControllerSettings settings;
        // An empty std::function would throw if it were called.
        if (c.settings) c.settings(settings);
        identifytest::ControllerRead read = Publish(settings, c.personality);
        flagtest::ExpectAttributes(*read.controller, c.expected,
                                   std::string(c.what) + " (" + identifytest::Name(c.personality) + ")");
    }
};

TEST_F(SsdCaching, Capability)
{
    const Case cases[] = {
        {"page 1/2 with every level", Personality::FeaturePages, Supported,
         {On(ATTR_NAME_SSD_CACHING_SUPPORTED), On(ATTR_NAME_SSD_CACHING_ENABLED), {ATTR_NAME_SSD_CACHING_VERSION, "2"},
          On(ATTR_NAME_SSD_CACHING_RAID1_RAID10_ENABLED), On(ATTR_NAME_SSD_CACHING_RAID5_RAID50_ENABLED),
          On(ATTR_NAME_SSD_CACHING_RAID6_RAID60_ENABLED), On(ATTR_NAME_SSD_CACHING_RAID5_WRITEBACK_ENABLED)}},
        {"identify bytes with every level", Personality::IdentifyOnly, Supported,
         {On(ATTR_NAME_SSD_CACHING_SUPPORTED), On(ATTR_NAME_SSD_CACHING_ENABLED), {ATTR_NAME_SSD_CACHING_VERSION, "2"},
          On(ATTR_NAME_SSD_CACHING_RAID1_RAID10_ENABLED), On(ATTR_NAME_SSD_CACHING_RAID5_WRITEBACK_ENABLED)}},
        {"identify version 1 reports no levels", Personality::IdentifyOnly,
         [](auto& s) {
             // With version 1, the identify form reports support but no enablement and no RAID
             // levels. All four level flags are expected Off rather than absent.
             s.cacheReplies.ssdCaching = 0x1F;
             s.cacheReplies.ssdCachingVersion = 1;
         },
         {On(ATTR_NAME_SSD_CACHING_SUPPORTED), Off(ATTR_NAME_SSD_CACHING_ENABLED), {ATTR_NAME_SSD_CACHING_VERSION, "1"},
          Off(ATTR_NAME_SSD_CACHING_RAID1_RAID10_ENABLED), Off(ATTR_NAME_SSD_CACHING_RAID5_RAID50_ENABLED),
          Off(ATTR_NAME_SSD_CACHING_RAID6_RAID60_ENABLED), Off(ATTR_NAME_SSD_CACHING_RAID5_WRITEBACK_ENABLED)}},
        {"page 1/2 with one data byte: version 0", Personality::FeaturePages,
         [](auto& s) { s.featurePages = {Page(1, 2, {0x22})}; },
         {On(ATTR_NAME_SSD_CACHING_SUPPORTED), Off(ATTR_NAME_SSD_CACHING_ENABLED), {ATTR_NAME_SSD_CACHING_VERSION, "0"},
          On(ATTR_NAME_SSD_CACHING_RAID1_RAID10_ENABLED)}},
        {"pages without page 1/2", Personality::FeaturePages,
         [](auto& s) { s.cacheReplies.ssdCaching = 0x81; },
         {Off(ATTR_NAME_SSD_CACHING_SUPPORTED), Off(ATTR_NAME_SSD_CACHING_ENABLED), Absent(ATTR_NAME_SSD_CACHING_VERSION),
          Absent(ATTR_NAME_SSD_CACHING_MAX_STRIP_SIZE_KB)}},
        {"enabled without support", Personality::IdentifyOnly, [](auto& s) { s.cacheReplies.ssdCaching = 0x80; },
         {Off(ATTR_NAME_SSD_CACHING_SUPPORTED), On(ATTR_NAME_SSD_CACHING_ENABLED),
          Absent(ATTR_NAME_SSD_CACHING_VERSION), Absent(ATTR_NAME_SSD_CACHING_MEMORY_USED)}},
        {"no RAID features", Personality::IdentifyOnly,
         [](auto& s) {
             // Controller mode 1 on top of full support yields no RAID support flags. Both caching
             // flags are then expected absent, not Off.
             Supported(s);
             s.controllerMode = 1;
         },
         {Absent(ATTR_NAME_SSD_CACHING_SUPPORTED), Absent(ATTR_NAME_SSD_CACHING_ENABLED)}},
    };
    for (const Case& c : cases) Run(c);
}

// With the switch off, support reads Off while enablement still reads On. The version and the size
// limits are not published.
TEST_F(SsdCaching, BriscaSwitchOffHidesSupportOnly)
{
    Operations::BriscaSupportSwitch = 0;
    for (Personality personality : {Personality::FeaturePages, Personality::IdentifyOnly}) {
        Run({"switch off", personality, Supported,
             {Off(ATTR_NAME_SSD_CACHING_SUPPORTED), On(ATTR_NAME_SSD_CACHING_ENABLED),
              Absent(ATTR_NAME_SSD_CACHING_VERSION), Absent(ATTR_NAME_SSD_CACHING_MIN_STRIPE_SIZE_KB)}});
    }
    // Nor is the cache RAM information asked for.
    const std::vector<sim::RequestRecord> requests = plat::test::requestLog().entries();
    // The log is not cleared between the two runs, so this checks the requests of both
    // personalities. Neither may include the cache RAM read.
    EXPECT_TRUE(std::none_of(requests.begin(), requests.end(),
                             [](const sim::RequestRecord& r) { return r.command == "BMIC READ 0xC1"; }));
}

TEST_F(SsdCaching, SizeLimits)
{
    // Data bytes 3, 7, 11 and 15 hold the limits; with a length of 16 the
    // last limit's upper bytes lie past the page and read as 0.
    std::vector<uint8_t> data = {0x20, 0, 1, 0x00, 0x01, 0, 0, 0x10, 0, 0, 0, 0x00, 0x04, 0, 0, 0x40};
    // The three appended bytes give the fourth limit all four of its bytes.
    const std::vector<uint8_t> fuller = [&] {
        std::vector<uint8_t> d = data;
        d.insert(d.end(), {0x01, 0, 0});
        return d;
    }();
    const Case cases[] = {
        {"page with the limits", Personality::FeaturePages,
         [&](auto& s) { s.featurePages = {Page(1, 2, fuller)}; },
         {{ATTR_NAME_SSD_CACHING_MAX_STRIP_SIZE_KB, "256"}, {ATTR_NAME_SSD_CACHING_MIN_STRIP_SIZE_KB, "16"},
          {ATTR_NAME_SSD_CACHING_MAX_STRIPE_SIZE_KB, "1024"}, {ATTR_NAME_SSD_CACHING_MIN_STRIPE_SIZE_KB, "320"}}},
        {"page whose data ends inside the last limit", Personality::FeaturePages,
         [&](auto& s) { s.featurePages = {Page(1, 2, data)}; },
         {{ATTR_NAME_SSD_CACHING_MAX_STRIPE_SIZE_KB, "1024"}, {ATTR_NAME_SSD_CACHING_MIN_STRIPE_SIZE_KB, "64"}}},
        {"page too short for the limits", Personality::FeaturePages,
         [](auto& s) { s.featurePages = {Page(1, 2, {0x20, 0, 3})}; },
         {{ATTR_NAME_SSD_CACHING_MAX_STRIP_SIZE_KB, "64"}, {ATTR_NAME_SSD_CACHING_MIN_STRIP_SIZE_KB, "8"},
          {ATTR_NAME_SSD_CACHING_MAX_STRIPE_SIZE_KB, "64"}, {ATTR_NAME_SSD_CACHING_MIN_STRIPE_SIZE_KB, "64"}}},
        {"identify only: the defaults", Personality::IdentifyOnly, Supported,
         {{ATTR_NAME_SSD_CACHING_MAX_STRIP_SIZE_KB, "64"}, {ATTR_NAME_SSD_CACHING_MIN_STRIP_SIZE_KB, "8"}}},
    };
    for (const Case& c : cases) Run(c);

    // The defaults are int values, the page's unsigned.
    sim::CissControllerSettings settings;
    Supported(settings);
    identifytest::ControllerRead read = Publish(settings, Personality::IdentifyOnly);
    EXPECT_EQ(read.controller->GetAttribute(ATTR_NAME_SSD_CACHING_MIN_STRIP_SIZE_KB).GetValue<int>(), 8);
    // The same settings are reused with the full page added. Under FeaturePages the minimum strip
    // comes from the page (16) instead of the default (8).
    settings.featurePages = {Page(1, 2, fuller)};
    read = Publish(settings, Personality::FeaturePages);
    EXPECT_EQ(read.controller->GetAttribute(ATTR_NAME_SSD_CACHING_MIN_STRIP_SIZE_KB).GetValue<unsigned int>(), 16u);
}

// Entries are 7 bytes each after 9 bytes of memory information: one-byte type and bytes per line,
// a two-byte header size, and three one-byte fields. A length of 9 + 7k covers k entries, so 37
// covers four, 15 covers none, and anything beyond four is cut off.
TEST_F(SsdCaching, CacheRamAlgorithmsByTheInformationsLength)
{
    const struct {
        const char* what;
        size_t algorithms;
        // When empty, the simulator reports the true length of what it returns, as the labels'
        // lengths show. A set value overrides it, whatever entries follow.
        std::optional<uint16_t> claimedLength;
        size_t published;
    } cases[] = {
        {"length 9: memory only", 0, std::nullopt, 0},
        {"length 16: one entry", 1, std::nullopt, 1},
        {"length 37: four entries", 4, std::nullopt, 4},
        {"length 51: still four", 6, std::nullopt, 4},
        {"length 0 with entries behind it", 4, uint16_t{0}, 0},
        {"length 15: no whole entry", 2, uint16_t{15}, 0},
        {"the largest length", 6, uint16_t{0xFFFF}, 4},
    };
    const char* types[] = {ATTR_NAME_SSD_CACHING_ALGO0_TYPE, ATTR_NAME_SSD_CACHING_ALGO1_TYPE,
                           ATTR_NAME_SSD_CACHING_ALGO2_TYPE, ATTR_NAME_SSD_CACHING_ALGO3_TYPE};
    for (const auto& c : cases) {
        for (Personality personality : {Personality::FeaturePages, Personality::IdentifyOnly}) {
            sim::CissControllerSettings settings;
            Supported(settings);
            settings.cacheReplies.cacheMemoryUsed = 0x12345;
            settings.cacheReplies.cacheMemoryAvailable = 0x80000;
            settings.cacheReplies.algorithms = Algorithms(c.algorithms);
            settings.cacheReplies.claimedCacheRamLength = c.claimedLength;
            plat::test::requestLog().clear();
            identifytest::ControllerRead read = Publish(settings, personality);
            const Schema::ArrayController& controller = *read.controller;
            const std::string context = std::string(c.what) + " (" + identifytest::Name(personality) + ")";
            // The memory values are expected in every case, even with a length of 0. They are
            // published whatever the entry count.
            EXPECT_EQ(controller.GetAttribute(ATTR_NAME_SSD_CACHING_MEMORY_USED).GetValue<unsigned int>(), 0x12345u)
                << context;
            EXPECT_EQ(controller.GetAttribute(ATTR_NAME_SSD_CACHING_MEMORY_AVAILABLE).GetValue<unsigned int>(),
                      0x80000u)
                << context;
            // Entries 0 to published − 1 must have a type attribute and the rest must have none.
            // This catches both missing entries and entries read past the length.
            for (size_t k = 0; k < 4; ++k) {
                EXPECT_EQ(controller.HasAttribute(types[k]), k < c.published) << context << ": entry " << k;
            }
        }
    }
}

TEST_F(SsdCaching, AlgorithmEntryFields)
{
    sim::CissControllerSettings settings;
    Supported(settings);
    settings.cacheReplies.algorithms = Algorithms(2);
    identifytest::ControllerRead read = Publish(settings, Personality::IdentifyOnly);
    const Schema::ArrayController& controller = *read.controller;
    // Entry 1 from byte 18: its fixed header size is the 16-bit value at 20.
    EXPECT_EQ(controller.GetAttribute(ATTR_NAME_SSD_CACHING_ALGO1_TYPE).GetValue<unsigned char>(), 2);
    EXPECT_EQ(controller.GetAttribute(ATTR_NAME_SSD_CACHING_ALGO1_BYTES_PER_CACHE_LINE).GetValue<unsigned char>(), 32);
    EXPECT_EQ(controller.GetAttribute(ATTR_NAME_SSD_CACHING_ALGO1_FIXED_HEADER_SIZE).GetValue<unsigned short>(),
              0x1232);
    EXPECT_EQ(controller.GetAttribute(ATTR_NAME_SSD_CACHING_ALGO1_DATAVOLS_PER_CACHEVOL).GetValue<unsigned char>(), 3);
    EXPECT_EQ(controller.GetAttribute(ATTR_NAME_SSD_CACHING_ALGO1_MAXCACHEVOL_BITS).GetValue<unsigned char>(), 4);
    EXPECT_EQ(controller.GetAttribute(ATTR_NAME_SSD_CACHING_ALGO1_MAXDATAVOL_BITS).GetValue<unsigned char>(), 5);
    // Entry 0's header is 0x1231, which the attribute text gives in decimal as 4657.
    EXPECT_EQ(controller.GetAttributeText(ATTR_NAME_SSD_CACHING_ALGO0_FIXED_HEADER_SIZE), "4657");
}

TEST_F(SsdCaching, FailedCacheRamReadKeepsEarlierValues)
{
    sim::CissControllerSettings settings;
    Supported(settings);
    settings.cacheReplies.cacheMemoryUsed = 7;
    settings.cacheReplies.algorithms = Algorithms(1);
    // Only Read is called here, without publishing. The fault added next therefore hits only the
    // PublishSSDCachingInfo call below.
    identifytest::ControllerRead read = Read(WithPersonality(settings, Personality::IdentifyOnly));
    sim::Fault fault;
    // The fault answers every cache RAM read with a check condition carrying a hardware-error
    // sense key.
    fault.match.command = "BMIC READ 0xC1";
    fault.action.kind = sim::FaultAction::Kind::CheckCondition;
    fault.action.sense.key = sim::scsi::kHardwareError;
    sim::faults().add(fault);
    Schema::ArrayController& controller = *read.controller;
    // A value seeded before the failing read shows the failure leaves earlier attributes untouched
    // rather than clearing them.
    controller.AddAttribute(Common::pair<std::string, Core::AttributeValue>(ATTR_NAME_SSD_CACHING_MEMORY_USED, "earlier"));
    Operations::PublishSSDCachingInfo(controller, read.identify, read.featurePages, read.pagesAvailable);
    EXPECT_EQ(controller.GetAttributeText(ATTR_NAME_SSD_CACHING_MEMORY_USED), "earlier");
    EXPECT_FALSE(controller.HasAttribute(ATTR_NAME_SSD_CACHING_ALGO0_TYPE));
    // The size limits do not depend on the cache RAM read. They are still published from the
    // identify-only default.
    EXPECT_EQ(controller.GetAttributeText(ATTR_NAME_SSD_CACHING_MAX_STRIP_SIZE_KB), "64");
    // The failed read must not set a status attribute on the controller.
    EXPECT_FALSE(controller.HasAttribute(ATTR_NAME_STATUS));
}

}  // namespace
