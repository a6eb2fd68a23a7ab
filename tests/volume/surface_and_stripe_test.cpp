// A logical drive's full-stripe size and transform verdict, parity
// initialisation and surface analysis after a re-enumeration of ctrl0, from
// its configuration, its array's data drives, the controller's limits and
// SENSE SURFACE STATUS in its long (beyond 32 logical drives) and short
// layouts.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "velk/operations/controller/FlagAttribute.h"
#include "volume_machine.h"

namespace {

using namespace volumetest;

constexpr const char* kRaid5 = R"("faultTolerance":3,"parityDistributionMode":2)";
constexpr const char* kRaid1 = R"("faultTolerance":2,"faultToleranceDrives":1)";

std::string Configuration(const std::string& level, const std::string& fields)
{
    return "{" + level + (fields.empty() ? "" : "," + fields) + "}";
}

std::string TooLarge(bool value)
{
    return Operations::FlagValue(ATTR_NAME_STRIPE_SIZE_TOO_LARGE_FOR_TRANSFORM, value);
}

class SurfaceAndStripe : public VolumeMachine {};

TEST_F(SurfaceAndStripe, FullStripeSizeByRaidLevel)
{
    const struct {
        const char* what;
        unsigned drives;
        std::string configuration;
        const char* raid;
        const char* fullStripe;
    } cases[] = {
        {"RAID 5 of 4 drives", 4, R"({"faultTolerance":3,"parityDistributionMode":2,"stripeSize":128})",
         ATTR_VALUE_RAID_5, "384"},
        {"RAID 6 of 6 drives", 6, R"({"faultTolerance":5,"parityDistributionMode":2,"stripeSize":256})",
         ATTR_VALUE_RAID_6, "1024"},
        {"RAID 50 of 6 drives in 2 groups", 6,
         R"({"faultTolerance":3,"parityDistributionMode":7,"parityGroups":2,"stripeSize":64})", ATTR_VALUE_RAID_50,
         "128"},
        {"RAID 60 of 8 drives in 2 groups", 8,
         R"({"faultTolerance":5,"parityDistributionMode":7,"parityGroups":2,"stripeSize":64})", ATTR_VALUE_RAID_60,
         "128"},
        {"RAID 1 of 2 drives", 2, R"({"faultTolerance":2,"faultToleranceDrives":1,"stripeSize":256})",
         ATTR_VALUE_RAID_1, "512"},
        {"RAID 10 of 4 drives", 4, R"({"faultTolerance":2,"faultToleranceDrives":2,"stripeSize":64})",
         ATTR_VALUE_RAID_10, "256"},
        {"RAID 50 without parity groups", 6, R"({"faultTolerance":3,"parityDistributionMode":7,"stripeSize":64})",
         ATTR_VALUE_RAID_50, "0"},
        {"RAID 60 of 3 drives in 2 groups", 3,
         R"({"faultTolerance":5,"parityDistributionMode":7,"parityGroups":2,"stripeSize":64})", ATTR_VALUE_RAID_60,
         "0"},
        {"RAID 6 of 1 drive", 1, R"({"faultTolerance":5,"parityDistributionMode":2,"stripeSize":64})",
         ATTR_VALUE_RAID_6, "0"},
        {"RAID 5 without a stripe size", 4, R"({"faultTolerance":3,"parityDistributionMode":2})", ATTR_VALUE_RAID_5,
         "0"},
        {"an SSD cache volume", 2, R"({"faultTolerance":2,"faultToleranceDrives":1,"stripeSize":256,"cacheVolume":true})",
         ATTR_VALUE_RAID_1, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Load(Disks(c.drives), {LogicalDrive(0, DataDrives(0, c.drives - 1), c.configuration)});
        ExpectAttributes(Volume(0), {{ATTR_NAME_RAID, c.raid}, {ATTR_NAME_STRIPE_SIZE_FULL_VOLUME, c.fullStripe},
                                     {ATTR_NAME_STRIPE_SIZE_TOO_LARGE_FOR_TRANSFORM, ""}});
    }
}

TEST_F(SurfaceAndStripe, TransformVerdictAgainstTheControllersLimit)
{
    // The limit is the smaller of the safe full stripe and the
    // transformation cache: on ctrl0 its cache of 2048.
    const struct {
        const char* what;
        const char* maxSafe;
        unsigned drives;
        std::string expected;
    } cases[] = {
        {"past the limit", "1024", 6, TooLarge(true)},
        {"at the limit", "1024", 5, TooLarge(false)},
        {"within the limit", "1024", 4, TooLarge(false)},
        {"no safe full stripe reported", "0", 6, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Load(Disks(c.drives), {LogicalDrive(0, DataDrives(0, c.drives - 1), Configuration(kRaid5, R"("stripeSize":512)"))},
             {{"identifyDetails", std::string(R"({"maxSafeFullStripe":)") + c.maxSafe + "}"}});
        ASSERT_EQ(Controller()->HasAttribute(ATTR_NAME_MAX_SAFE_FULL_STRIPE_SIZE), !c.expected.empty());
        ASSERT_EQ(Controller()->GetAttributeText(ATTR_NAME_TRANSFORMATION_CACHE_SIZE), "2048");
        ExpectAttributes(Volume(0), {{ATTR_NAME_STRIPE_SIZE_FULL_VOLUME, std::to_string(512 * (c.drives - 1))},
                                     {ATTR_NAME_STRIPE_SIZE_TOO_LARGE_FOR_TRANSFORM, c.expected}});
    }
}

TEST_F(SurfaceAndStripe, ParityInitialisationAndUncorrectedErrorsByStatusByte)
{
    const struct {
        int statusByte;
        const char* parity;
        const char* percent;
        const char* error;
    } cases[] = {
        {0x05, ATTR_VALUE_PARITY_INITIALIZATION_STATUS_COMPLETED, "", ""},
        {0x01, ATTR_VALUE_PARITY_INITIALIZATION_STATUS_COMPLETED, "", ""},
        {0x04, ATTR_VALUE_PARITY_INITIALIZATION_STATUS_NOT_STARTED, "", ""},
        {0x84, ATTR_VALUE_PARITY_INITIALIZATION_STATUS_IN_PROGRESS, "", ""},
        {0x81, ATTR_VALUE_PARITY_INITIALIZATION_STATUS_IN_PROGRESS, "", ""},
        {0x00, ATTR_VALUE_PARITY_INITIALIZATION_STATUS_IN_PROGRESS, "42", ""},
        {0x02, ATTR_VALUE_PARITY_INITIALIZATION_STATUS_FAILED, "", ""},
        {0x87, ATTR_VALUE_PARITY_INITIALIZATION_STATUS_FAILED, "", ""},
        {0x30, ATTR_VALUE_PARITY_INITIALIZATION_STATUS_IN_PROGRESS, "42",
         ATTR_VALUE_SURFACE_ANALYSIS_UNCORRECTED_ERROR_BOTH_PASSES},
        {0x25, ATTR_VALUE_PARITY_INITIALIZATION_STATUS_COMPLETED, "",
         ATTR_VALUE_SURFACE_ANALYSIS_UNCORRECTED_ERROR_CURRENT_PASS},
        {0x15, ATTR_VALUE_PARITY_INITIALIZATION_STATUS_COMPLETED, "",
         ATTR_VALUE_SURFACE_ANALYSIS_UNCORRECTED_ERROR_PREVIOUS_PASS},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.statusByte);
        Load(Disks(3), {LogicalDrive(0, DataDrives(0, 2),
                                     Configuration(kRaid5, R"("parityPercent":42,"surfacePassTime":3600,)"
                                                           R"("surfacePassCount":7,"surfaceBlocksReassigned":12,)"
                                                           R"("surfaceStatus":)" + std::to_string(c.statusByte)))});
        ExpectAttributes(Volume(0), {{ATTR_NAME_PARITY_INITIALIZATION_STATUS, c.parity},
                                     {ATTR_NAME_PARITY_INITIALIZATION_PERCENTAGE, c.percent},
                                     {ATTR_NAME_SURFACE_ANALYSIS_UNCORRECTED_ERROR, c.error},
                                     {ATTR_NAME_SURFACE_ANALYSIS_PASS_TIME, "3600"},
                                     {ATTR_NAME_SURFACE_ANALYSIS_PASS_COUNT, "7"},
                                     {ATTR_NAME_SURFACE_ANALYSIS_BLOCKS_REASSIGNED, "12"}});
    }
}

TEST_F(SurfaceAndStripe, WhatTheSurfaceStatusGivesByLevelAndState)
{
    const std::string surface = R"("surfaceStatus":48,"surfacePassTime":60,"surfacePassCount":2)";
    Load(Disks(6), {LogicalDrive(0, DataDrives(0, 1), Configuration(kRaid1, surface)),
                    LogicalDrive(1, DataDrives(2, 3), Configuration(R"("faultTolerance":0)", surface)),
                    LogicalDrive(2, DataDrives(4, 5), Configuration(kRaid5, surface + R"(,"status":1)"))});
    // A mirror has no parity to initialise.
    ExpectAttributes(Volume(0), {{ATTR_NAME_PARITY_INITIALIZATION_STATUS, ""},
                                 {ATTR_NAME_PARITY_INITIALIZATION_PERCENTAGE, ""},
                                 {ATTR_NAME_SURFACE_ANALYSIS_UNCORRECTED_ERROR,
                                  ATTR_VALUE_SURFACE_ANALYSIS_UNCORRECTED_ERROR_BOTH_PASSES},
                                 {ATTR_NAME_SURFACE_ANALYSIS_PASS_TIME, "60"},
                                 {ATTR_NAME_SURFACE_ANALYSIS_PASS_COUNT, "2"},
                                 {ATTR_NAME_SURFACE_ANALYSIS_BLOCKS_REASSIGNED, "0"}});
    // A striped drive and a failed one get nothing from it.
    for (unsigned number : {1u, 2u}) {
        SCOPED_TRACE(number);
        ExpectAttributes(Volume(number), {{ATTR_NAME_PARITY_INITIALIZATION_STATUS, ""},
                                          {ATTR_NAME_SURFACE_ANALYSIS_UNCORRECTED_ERROR, ""},
                                          {ATTR_NAME_SURFACE_ANALYSIS_PASS_TIME, ""},
                                          {ATTR_NAME_SURFACE_ANALYSIS_PASS_COUNT, ""},
                                          {ATTR_NAME_SURFACE_ANALYSIS_BLOCKS_REASSIGNED, ""}});
    }
}

TEST_F(SurfaceAndStripe, TheShortLayoutNamesOneDriveForItsPercentage)
{
    // Within 32 logical drives the reply names the one drive whose parity
    // initialisation percentage it carries: the first one running.
    const std::string running = R"("surfaceStatus":0,"parityPercent":)";
    Load(Disks(6), {LogicalDrive(0, DataDrives(0, 1), Configuration(kRaid5, R"("surfaceStatus":5,"surfacePassCount":9)")),
                    LogicalDrive(3, DataDrives(2, 3), Configuration(kRaid5, running + "61")),
                    LogicalDrive(4, DataDrives(4, 5), Configuration(kRaid5, running + "17"))},
         {{"maxLogicalDrives", "32"}});
    ExpectAttributes(Volume(0), {{ATTR_NAME_PARITY_INITIALIZATION_STATUS, ATTR_VALUE_PARITY_INITIALIZATION_STATUS_COMPLETED},
                                 {ATTR_NAME_SURFACE_ANALYSIS_PASS_COUNT, "9"}});
    ExpectAttributes(Volume(3), {{ATTR_NAME_PARITY_INITIALIZATION_STATUS, ATTR_VALUE_PARITY_INITIALIZATION_STATUS_IN_PROGRESS},
                                 {ATTR_NAME_PARITY_INITIALIZATION_PERCENTAGE, "61"}});
    ExpectAttributes(Volume(4), {{ATTR_NAME_PARITY_INITIALIZATION_STATUS, ATTR_VALUE_PARITY_INITIALIZATION_STATUS_IN_PROGRESS},
                                 {ATTR_NAME_PARITY_INITIALIZATION_PERCENTAGE, ""}});
}

TEST_F(SurfaceAndStripe, EntriesPlacedPastTheReplyAreNotRead)
{
    Load(Disks(3), {LogicalDrive(0, DataDrives(0, 2),
                                 Configuration(kRaid5, R"("surfaceStatus":0,"parityPercent":42,"surfacePassCount":7)"))},
         {{"mapOffset", "65000"}});
    ExpectAttributes(Volume(0), {{ATTR_NAME_PARITY_INITIALIZATION_STATUS, ""},
                                 {ATTR_NAME_PARITY_INITIALIZATION_PERCENTAGE, ""},
                                 {ATTR_NAME_SURFACE_ANALYSIS_PASS_TIME, ""},
                                 {ATTR_NAME_SURFACE_ANALYSIS_PASS_COUNT, ""},
                                 {ATTR_NAME_SURFACE_ANALYSIS_BLOCKS_REASSIGNED, ""}});
}

}  // namespace
