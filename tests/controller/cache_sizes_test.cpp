// The cache sizes on simulated controllers of both personalities: sizes and
// their battery-backed part in 32-bit arithmetic (the wrap included), parity
// errors, the transformation cache with its 65535 cap, the surface-analysis
// flag and the default and current read/write ratios.

#include <gtest/gtest.h>

#include <functional>

#include "cache_machine.h"
#include "flag_attributes.h"
#include "velk/operations/controller/CacheSizePublishers.h"
#include "velk/operations/identity/CacheProductData.h"

namespace {

using cachetest::Attribute;
using flagtest::Absent;
using flagtest::Expected;
using flagtest::Off;
using flagtest::On;
using Replies = sim::CissControllerSettings::CacheReplies;

struct Case {
    const char* what;
    Replies replies;
    std::vector<Expected> expected;
    bool split = false;
    uint16_t logicalDrives = 0;
    std::vector<Attribute> attributes = {};
    std::function<void(sim::CissControllerSettings&)> identify = nullptr;
    std::function<void(Schema::ArrayController&)> expansion = nullptr;
};

std::vector<Attribute> Active(std::vector<Attribute> more = {})
{
    std::vector<Attribute> attributes = cachetest::ActiveCache();
    attributes.insert(attributes.end(), more.begin(), more.end());
    return attributes;
}

std::vector<Attribute> Named(const char* name, const char* firmware)
{
    return Active({{ATTR_NAME_CONTROLLER_NAME, name}, {ATTR_NAME_FIRMWARE_VERSION, firmware}});
}

// Large transformation cache allowed: page 12/1 bit 1, or identify byte 41 bit 2.
void LargeTransformationCache(sim::CissControllerSettings& s)
{
    s.featurePages = {flagtest::Page(12, 1, {0x02})};
    s.flagReplies.diagnosticByte41 = 0x04;
}

void HbaMode(sim::CissControllerSettings& s) { s.controllerMode = 1; }

void Transformation(Schema::ArrayController& controller, uint32_t size)
{
    controller.SetTransformationCacheSize(size);
    controller.SetPowerlessTransformationSupported(true);
}

class CacheSizes : public cachetest::CacheController {
protected:
    void Run(const Case& c)
    {
        for (cachetest::Personality personality : cachetest::kPersonalities) {
            sim::CissControllerSettings settings;
            settings.cacheReplies = c.replies;
            if (c.identify) c.identify(settings);
            const std::vector<Attribute> attributes = c.attributes.empty() ? Active() : c.attributes;
            cachetest::CacheRead read = ReadCache(settings, personality, attributes, c.logicalDrives);
            Schema::ArrayController& controller = *read.base.controller;
            if (c.expansion) c.expansion(controller);
            Operations::PublishCacheSizes(controller, read.cacheStatus, read.base.identify, read.base.featurePages,
                                          read.base.pagesAvailable, c.split);
            flagtest::ExpectAttributes(controller, c.expected,
                                       std::string(c.what) + " (" + identifytest::Name(personality) + ")");
        }
    }
};

TEST_F(CacheSizes, SizesAndTheBatteryBackedPart)
{
    const Case cases[] = {
        {"total, percentages summing to 100",
         {.totalCacheSize = 256, .sizeShift = 1, .currentReadPercent = 25, .currentWritePercent = 75},
         {{ATTR_NAME_CACHE_SIZE_TOTAL, "1024"}, Absent(ATTR_NAME_CACHE_SIZE_READ), Absent(ATTR_NAME_CACHE_SIZE_WRITE),
          {ATTR_NAME_CACHE_SIZE_TOTAL_BBBWC, "1024"}, {ATTR_NAME_CACHE_SIZE_TOTAL_NON_BBBWC, "0"},
          On(ATTR_NAME_CACHE_HAS_BBWC)}},
        {"no percentages: read and write beside the total",
         {.readCacheSize = 8, .writeCacheSize = 24, .totalCacheSize = 32},
         {{ATTR_NAME_CACHE_SIZE_TOTAL, "64"}, {ATTR_NAME_CACHE_SIZE_READ, "16"}, {ATTR_NAME_CACHE_SIZE_WRITE, "48"}}},
        {"split cache: read and write, no total",
         {.readCacheSize = 8, .writeCacheSize = 24, .totalCacheSize = 32, .currentReadPercent = 25,
          .currentWritePercent = 75},
         {Absent(ATTR_NAME_CACHE_SIZE_TOTAL), {ATTR_NAME_CACHE_SIZE_READ, "16"}, {ATTR_NAME_CACHE_SIZE_WRITE, "48"}},
         true},
        {"nothing battery-backed", {.totalCacheSize = 64, .nonBatteryBackedSize = 64},
         {{ATTR_NAME_CACHE_SIZE_TOTAL_BBBWC, "0"}, Off(ATTR_NAME_CACHE_HAS_BBWC),
          {ATTR_NAME_DEFAULT_CACHE_RATIO, "ATTR_VALUE_CACHE_RATIO_100_0"}}},
        {"more unprotected cache than cache wraps",
         {.totalCacheSize = 1, .nonBatteryBackedSize = 2},
         {{ATTR_NAME_CACHE_SIZE_TOTAL_NON_BBBWC, "4"}, {ATTR_NAME_CACHE_SIZE_TOTAL_BBBWC, "4294967294"},
          On(ATTR_NAME_CACHE_HAS_BBWC)}},
        {"a shift that carries past 32 bits", {.totalCacheSize = 0x8001, .sizeShift = 17},
         {{ATTR_NAME_CACHE_SIZE_TOTAL, "262144"}}},
        {"parity errors of an active cache", {.parityReadErrors = 3, .parityWriteErrors = 65535},
         {{ATTR_NAME_CACHE_PARITY_READ_ERRORS, "3"}, {ATTR_NAME_CACHE_PARITY_WRITE_ERRORS, "65535"}}},
        {"no parity errors of an inactive cache", {.totalCacheSize = 32, .parityReadErrors = 3},
         {Absent(ATTR_NAME_CACHE_PARITY_READ_ERRORS), {ATTR_NAME_CACHE_SIZE_TOTAL, "64"}}, false, 0,
         {{ATTR_NAME_IS_SOFTWARE_RAID, "ATTR_VALUE_IS_SOFTWARE_RAID_FALSE"}}},
        {"no RAID features and no transformation cache", {.totalCacheSize = 32},
         {Absent(ATTR_NAME_CACHE_SIZE_TOTAL), Absent(ATTR_NAME_CACHE_HAS_BBWC),
          Absent(ATTR_NAME_SURFACE_ANALYSIS_REQUIRES_FW_UPDATE), Absent(ATTR_NAME_DEFAULT_CACHE_RATIO)},
         false, 0, {}, HbaMode},
        {"no RAID features but a powerless transformation cache", {.totalCacheSize = 32},
         {{ATTR_NAME_CACHE_SIZE_TOTAL, "64"}, {ATTR_NAME_TRANSFORMATION_CACHE_SIZE, "20"}}, false, 0, {}, HbaMode,
         [](Schema::ArrayController& c) { Transformation(c, 10); }},
    };
    for (const Case& c : cases) Run(c);
}

TEST_F(CacheSizes, TransformationCacheAndSurfaceAnalysis)
{
    // The large-cache row asks for firmware 3.00; the first surface-analysis
    // row is fixed in 2.50.
    const char* sulvane = Operations::LargeTransformationCacheRow.nameCode;
    const char* dravik = Operations::SurfaceAnalysisUpdateRows[0].nameCode;
    const Case cases[] = {
        {"batteries not charged", {.totalCacheSize = 64, .batteryPacks = 1},
         {{ATTR_NAME_TRANSFORMATION_CACHE_SIZE, "0"}}, false, 0,
         Active({{ATTR_NAME_BATTERY_STATUS, "ATTR_VALUE_BATTERY_STATUS_NOT_FULLY_CHARGED"}})},
        {"charged batteries lend the battery-backed cache", {.totalCacheSize = 64, .batteryPacks = 1},
         {{ATTR_NAME_TRANSFORMATION_CACHE_SIZE, "128"}}, false, 0,
         Active({{ATTR_NAME_BATTERY_STATUS, "ATTR_VALUE_BATTERY_STATUS_OK"}})},
        {"charged batteries and a transformation cache of its own", {.totalCacheSize = 64, .batteryPacks = 1},
         {{ATTR_NAME_TRANSFORMATION_CACHE_SIZE, "30"}}, false, 0,
         Active({{ATTR_NAME_BATTERY_STATUS, "ATTR_VALUE_BATTERY_STATUS_OK"}}), nullptr,
         [](Schema::ArrayController& c) { c.SetTransformationCacheSize(15); }},
        {"a large amount is capped without the large rule", {},
         {{ATTR_NAME_TRANSFORMATION_CACHE_SIZE, "65535"}, Off(ATTR_NAME_SURFACE_ANALYSIS_REQUIRES_FW_UPDATE)}, false, 0,
         {}, nullptr, [](Schema::ArrayController& c) { Transformation(c, 40000); }},
        {"the large rule lifts the cap", {}, {{ATTR_NAME_TRANSFORMATION_CACHE_SIZE, "80000"}}, false, 0,
         Named(sulvane, "3.00"), LargeTransformationCache,
         [](Schema::ArrayController& c) { Transformation(c, 40000); }},
        {"surface analysis below the row's version", {}, {On(ATTR_NAME_SURFACE_ANALYSIS_REQUIRES_FW_UPDATE)}, false,
         0, Named(dravik, "2.49")},
        {"surface analysis at the row's version", {}, {Off(ATTR_NAME_SURFACE_ANALYSIS_REQUIRES_FW_UPDATE)}, false, 0,
         Named(dravik, "2.50")},
        {"no firmware version", {}, {Off(ATTR_NAME_SURFACE_ANALYSIS_REQUIRES_FW_UPDATE),
                                     {ATTR_NAME_TRANSFORMATION_CACHE_SIZE, "65535"}},
         false, 0, Active({{ATTR_NAME_CONTROLLER_NAME, dravik}}), LargeTransformationCache,
         [](Schema::ArrayController& c) { Transformation(c, 40000); }},
    };
    for (const Case& c : cases) Run(c);
}

// Without feature pages the large rule also needs the row's firmware version.
TEST_F(CacheSizes, LargeTransformationCacheBelowTheRowsVersion)
{
    sim::CissControllerSettings settings;
    LargeTransformationCache(settings);
    const struct {
        cachetest::Personality personality;
        const char* size;
    } cases[] = {{cachetest::Personality::FeaturePages, "80000"}, {cachetest::Personality::IdentifyOnly, "65535"}};
    for (const auto& c : cases) {
        cachetest::CacheRead read =
            ReadCache(settings, c.personality, Named(Operations::LargeTransformationCacheRow.nameCode, "2.99"));
        Transformation(*read.base.controller, 40000);
        Operations::PublishCacheSizes(*read.base.controller, read.cacheStatus, read.base.identify,
                                      read.base.featurePages, read.base.pagesAvailable, false);
        EXPECT_EQ(read.base.controller->GetAttributeText(ATTR_NAME_TRANSFORMATION_CACHE_SIZE), c.size)
            << identifytest::Name(c.personality);
    }
}

TEST_F(CacheSizes, Ratios)
{
    const char* ratio = ATTR_NAME_CACHE_RATIO;
    const char* defaultRatio = ATTR_NAME_DEFAULT_CACHE_RATIO;
    const Case cases[] = {
        {"battery-backed cache without default percentages", {.totalCacheSize = 64},
         {{defaultRatio, "ATTR_VALUE_CACHE_RATIO_50_50"}, {ratio, "ATTR_VALUE_CACHE_RATIO_50_50"}}},
        {"without logical drives the default stands",
         {.totalCacheSize = 64, .currentReadPercent = 25, .currentWritePercent = 75, .defaultReadPercent = 40,
          .defaultWritePercent = 60},
         {{defaultRatio, "ATTR_VALUE_CACHE_RATIO_40_60"}, {ratio, "ATTR_VALUE_CACHE_RATIO_40_60"}}},
        {"current percentages summing to 100",
         {.totalCacheSize = 64, .currentReadPercent = 25, .currentWritePercent = 75},
         {{ratio, "ATTR_VALUE_CACHE_RATIO_25_75"}}, false, 1},
        {"shares of the total", {.readCacheSize = 3, .writeCacheSize = 7, .totalCacheSize = 10},
         {{ratio, "ATTR_VALUE_CACHE_RATIO_30_70"}}, false, 1},
        {"shares rounded to fives", {.readCacheSize = 3, .writeCacheSize = 13, .totalCacheSize = 16},
         {{ratio, "ATTR_VALUE_CACHE_RATIO_20_80"}}, false, 2},
        {"neither read nor write cache", {.totalCacheSize = 16, .currentReadPercent = 10},
         {{ratio, "ATTR_VALUE_CACHE_RATIO_100_0"}}, false, 1},
        {"read cache without a total takes the default",
         {.readCacheSize = 3, .defaultReadPercent = 40, .defaultWritePercent = 60},
         {{defaultRatio, "ATTR_VALUE_CACHE_RATIO_100_0"}, {ratio, "ATTR_VALUE_CACHE_RATIO_100_0"}}, false, 1},
        {"a non-RAID personality has no ratio", {.totalCacheSize = 64},
         {Absent(defaultRatio), Absent(ratio), {ATTR_NAME_CACHE_SIZE_TOTAL, "128"}}, false, 1,
         Named(Operations::QuindorNonRaidPersonalities[0], "1.00")},
    };
    for (const Case& c : cases) Run(c);
}

}  // namespace
