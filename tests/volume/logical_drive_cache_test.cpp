// How ctrl0's logical drive 0 is cached after a re-enumeration: the array
// accelerator's map, SSD caching as a primary or cache LUN with its LUN's
// statistics and settings, and the accelerator that serves the drive in the
// end, on controllers with and without SSD caching support.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "velk/operations/drive/ReadLogicalDriveInfo.h"
#include "velk/schema/LogicalDrive.h"
#include "volume_machine.h"

namespace {

using namespace volumetest;
using Keys = std::vector<std::pair<std::string, std::string>>;

// Feature pages whose SSD caching page (1, 2) says supported, of a version.
std::string SsdCachingPages(unsigned version)
{
    // Subpage 2's data is "2000" followed by the version as formatted by Hex(version, 2).
    return R"([{"page":1,"subpage":1,"data":"04"},{"page":1,"subpage":2,"data":"2000)" + Hex(version, 2) + R"("}])";
}

struct CacheCase {
    const char* name;
    Keys keys;
    // "{}" for drive 1 adds nothing to its configuration, so drive 0 has no partner to take
    // settings from.
    const char* drive0;  // logical drive 0's configuration
    const char* drive1;  // logical drive 1's, its partner
    Attributes expected;
};

// A configuration with no cache fields, used for logical drive 1 when drive 0 needs no partner.
const char* const kNoPartner = "{}";

class LogicalDriveCache : public VolumeMachine {};

TEST_F(LogicalDriveCache, SsdCachingAndAccelerators)
{
    // Within 32 logical drives: the controller read's cache RAM read, the
    // same opcode without a size field, fixes the opcode's reply size at its
    // record, which leaves no room for a long map after it.
    const Keys ssd = {{"featurePages", SsdCachingPages(2)}, {"maxLogicalDrives", "32"}};
    // A primary LUN paired with drive 1. Flush progress is 1 - 250 / 1000 = 0.75, which is
    // published as "0.750000".
    const std::string primary =
        R"({"cacheRole":2,"cachePartner":1,"cacheAlgorithm":3,"cacheWritePolicy":3,"cacheLineSize":65536,)"
        R"("luCacheState":1,"dirtyCacheLines":250,"startingDirtyCacheLines":1000,)"
        R"("requestedWritePolicy":1,"writePolicyStatus":1})";
    // The cache LUN's settings are what a primary LUN's settings read reports.
    const char* cacheLun = R"({"cacheRole":1,"cachePartner":0,"cacheVolume":true,"luCacheState":32,)"
                           R"("dirtyCacheLines":10,"requestedWritePolicy":2,"writePolicyStatus":4})";
    // Drive 0's own statistics appear even where drive 1's settings fill in the write policy
    // status and request. Once the cache is destroyed, a primary LUN loses its association,
    // statistics and settings. A cache LUN keeps its state and lines, and its flush is 1 - 5 / 10
    // = 0.5. Without SSD caching, a reply shorter than the pairing fields, or a role of neither
    // kind, gives no pairing.
    const CacheCase cases[] = {
        {"SSD caching, no role: no algorithm, no line size", ssd,
         R"({"cacheAlgorithm":3,"cacheLineSize":65536})", kNoPartner,
         {{ATTR_NAME_CACHING_ASSOCIATION, ATTR_VALUE_CACHING_ASSOCIATION_NONE},
          {ATTR_NAME_CACHE_ALGORITHM, ""},
          {ATTR_NAME_CACHE_LINE_SIZE, ""},
          {ATTR_NAME_LU_CACHE_STATE, ""},
          {ATTR_NAME_CACHE_LUN, ""},
          {ATTR_NAME_ARRAY_ACCELERATOR, ATTR_VALUE_ARRAY_ACCELERATOR_ENABLED},
          {ATTR_NAME_LOGICAL_DRIVE_ACCELERATOR, ATTR_VALUE_LOGICAL_DRIVE_ACCELERATOR_CONTROLLER_CACHE}}},
        {"a primary LUN: its own statistics, its cache LUN's settings", ssd, primary.c_str(), cacheLun,
         {{ATTR_NAME_CACHING_ASSOCIATION, ATTR_VALUE_CACHING_ASSOCIATION_PRIMARY_LUN},
          {ATTR_NAME_PRIMARY_LUN, "0"},
          {ATTR_NAME_CACHE_LUN, "1"},
          {ATTR_NAME_LU_CACHE_STATE, ATTR_VALUE_LU_CACHE_STATE_GOOD},
          {ATTR_NAME_DIRTY_CACHE_LINES, "250"},
          {ATTR_NAME_STARTING_DIRTY_CACHE_LINES, "1000"},
          {ATTR_NAME_CACHE_FLUSH_PROGRESS_PERCENT, "0.750000"},
          {ATTR_NAME_CACHE_ALGORITHM, ATTR_VALUE_CACHE_ALGORITHM_REGIONAL},
          {ATTR_NAME_CACHE_WRITE_POLICY, ATTR_VALUE_CACHE_WRITE_POLICY_WRITEBACK},
          {ATTR_NAME_CACHE_LINE_SIZE, "65536"},
          {ATTR_NAME_CACHE_WRITE_POLICY_STATUS, ATTR_VALUE_CACHE_WRITE_POLICY_STATUS_CACHE_LUN_DEGRADED},
          {ATTR_NAME_CACHE_WRITE_POLICY_REQUESTED, ATTR_VALUE_CACHE_WRITE_POLICY_REQUESTED_WRITETHROUGH},
          {ATTR_NAME_LOGICAL_DRIVE_ACCELERATOR, ATTR_VALUE_LOGICAL_DRIVE_ACCELERATOR_SSD_CACHE}}},
        {"a cache LUN: its own settings, no flush started", ssd,
         R"({"cacheRole":1,"cachePartner":1,"cacheAlgorithm":1,"cacheWritePolicy":1,"luCacheState":32,)"
         R"("dirtyCacheLines":10,"requestedWritePolicy":3,"writePolicyStatus":5})",
         kNoPartner,
         {{ATTR_NAME_CACHING_ASSOCIATION, ATTR_VALUE_CACHING_ASSOCIATION_CACHE_LUN},
          {ATTR_NAME_PRIMARY_LUN, "1"},
          {ATTR_NAME_CACHE_LUN, "0"},
          {ATTR_NAME_LU_CACHE_STATE, ATTR_VALUE_LU_CACHE_STATE_FLUSHING},
          {ATTR_NAME_DIRTY_CACHE_LINES, "10"},
          {ATTR_NAME_STARTING_DIRTY_CACHE_LINES, ""},
          {ATTR_NAME_CACHE_FLUSH_PROGRESS_PERCENT, ""},
          {ATTR_NAME_CACHE_ALGORITHM, ATTR_VALUE_CACHE_ALGORITHM_HASHING},
          {ATTR_NAME_CACHE_WRITE_POLICY, ATTR_VALUE_CACHE_WRITE_POLICY_READONLY},
          {ATTR_NAME_CACHE_WRITE_POLICY_STATUS, ATTR_VALUE_CACHE_WRITE_POLICY_STATUS_DDR_UNSAFE_AND_LUN_DEGRADED},
          {ATTR_NAME_CACHE_WRITE_POLICY_REQUESTED, ATTR_VALUE_CACHE_WRITE_POLICY_REQUESTED_WRITEBACK},
          {ATTR_NAME_LOGICAL_DRIVE_ACCELERATOR, ATTR_VALUE_LOGICAL_DRIVE_ACCELERATOR_CONTROLLER_CACHE}}},
        {"a primary LUN whose cache is destroyed", ssd,
         R"({"cacheRole":2,"cachePartner":1,"cacheAlgorithm":1,"cacheLineSize":512,"luCacheState":16,)"
         R"("dirtyCacheLines":5,"startingDirtyCacheLines":9})",
         cacheLun,
         {{ATTR_NAME_CACHING_ASSOCIATION, ATTR_VALUE_CACHING_ASSOCIATION_NONE},
          {ATTR_NAME_LU_CACHE_STATE, ""},
          {ATTR_NAME_DIRTY_CACHE_LINES, ""},
          {ATTR_NAME_STARTING_DIRTY_CACHE_LINES, ""},
          {ATTR_NAME_PRIMARY_LUN, ""},
          {ATTR_NAME_CACHE_LUN, ""},
          {ATTR_NAME_CACHE_WRITE_POLICY, ""},
          {ATTR_NAME_CACHE_ALGORITHM, ""},
          {ATTR_NAME_CACHE_LINE_SIZE, ""},
          {ATTR_NAME_LOGICAL_DRIVE_ACCELERATOR, ATTR_VALUE_LOGICAL_DRIVE_ACCELERATOR_CONTROLLER_CACHE}}},
        {"a cache LUN whose cache is destroyed", ssd,
         R"({"cacheRole":1,"cachePartner":1,"luCacheState":16,"dirtyCacheLines":5,"startingDirtyCacheLines":10})",
         kNoPartner,
         {{ATTR_NAME_CACHING_ASSOCIATION, ""},
          {ATTR_NAME_CACHE_ALGORITHM, ""},
          {ATTR_NAME_LU_CACHE_STATE, ATTR_VALUE_LU_CACHE_STATE_DESTROYED},
          {ATTR_NAME_DIRTY_CACHE_LINES, "5"},
          {ATTR_NAME_STARTING_DIRTY_CACHE_LINES, "10"},
          {ATTR_NAME_CACHE_FLUSH_PROGRESS_PERCENT, "0.500000"},
          {ATTR_NAME_CACHE_LUN, ""}}},
        {"SSD caching, a role of neither kind: no algorithm", ssd, R"({"cacheRole":4,"cacheAlgorithm":2})", kNoPartner,
         {{ATTR_NAME_CACHING_ASSOCIATION, ""},
          {ATTR_NAME_CACHE_ALGORITHM, ""},
          {ATTR_NAME_CACHE_LINE_SIZE, ""},
          {ATTR_NAME_LOGICAL_DRIVE_ACCELERATOR, ATTR_VALUE_LOGICAL_DRIVE_ACCELERATOR_CONTROLLER_CACHE}}},
        {"an unknown cache state", ssd, R"({"cacheRole":2,"cachePartner":1,"luCacheState":7})", cacheLun,
         {{ATTR_NAME_LU_CACHE_STATE, ATTR_VALUE_LU_CACHE_STATE_UNKNOWN},
          {ATTR_NAME_CACHE_WRITE_POLICY, ATTR_VALUE_CACHE_WRITE_POLICY_UNKNOWN}}},
        {"SSD caching of version 1: no write policy status", {{"featurePages", SsdCachingPages(1)}, {"maxLogicalDrives", "32"}},
         primary.c_str(), cacheLun,
         {{ATTR_NAME_CACHING_ASSOCIATION, ATTR_VALUE_CACHING_ASSOCIATION_PRIMARY_LUN},
          {ATTR_NAME_CACHE_WRITE_POLICY_STATUS, ""},
          {ATTR_NAME_CACHE_WRITE_POLICY_REQUESTED, ""}}},
        {"no SSD caching, a reply too short for a pairing", {}, R"({"validLength":268,"cacheRole":1,"cachePartner":1})",
         kNoPartner,
         {{ATTR_NAME_CACHING_ASSOCIATION, ATTR_VALUE_CACHING_ASSOCIATION_NONE},
          {ATTR_NAME_PRIMARY_LUN, ""},
          {ATTR_NAME_CACHE_LUN, ""},
          {ATTR_NAME_CACHE_ALGORITHM, ""}}},
        {"no SSD caching, a role of neither kind", {}, R"({"cacheRole":4})", kNoPartner,
         {{ATTR_NAME_CACHING_ASSOCIATION, ""}, {ATTR_NAME_PRIMARY_LUN, ""}}},
        {"no SSD caching, a reported primary LUN", {}, R"({"cacheRole":2,"cachePartner":1,"cacheWritePolicy":2})",
         kNoPartner,
         {{ATTR_NAME_CACHING_ASSOCIATION, ATTR_VALUE_CACHING_ASSOCIATION_PRIMARY_LUN},
          {ATTR_NAME_PRIMARY_LUN, "0"},
          {ATTR_NAME_CACHE_LUN, "1"},
          {ATTR_NAME_CACHE_WRITE_POLICY, ATTR_VALUE_CACHE_WRITE_POLICY_WRITETHROUGH},
          {ATTR_NAME_LU_CACHE_STATE, ""},
          {ATTR_NAME_LOGICAL_DRIVE_ACCELERATOR, ATTR_VALUE_LOGICAL_DRIVE_ACCELERATOR_SSD_CACHE}}},
        {"the accelerator disabled for the drive, I/O bypass on", {},
         R"({"acceleratorDisabled":true,"acceleratedPath":true})", kNoPartner,
         {{ATTR_NAME_ARRAY_ACCELERATOR, ATTR_VALUE_ARRAY_ACCELERATOR_DISABLED},
          {ATTR_NAME_LOGICAL_DRIVE_ACCELERATOR, ATTR_VALUE_LOGICAL_DRIVE_ACCELERATOR_IO_BYPASS}}},
        {"the accelerator disabled for another drive", {}, "{}", R"({"acceleratorDisabled":true})",
         {{ATTR_NAME_ARRAY_ACCELERATOR, ATTR_VALUE_ARRAY_ACCELERATOR_ENABLED}}},
        {"an accelerator that serves no drive", {{"cache", R"({"acceleratorUnavailable":1})"}}, "{}", kNoPartner,
         {{ATTR_NAME_ARRAY_ACCELERATOR, ATTR_VALUE_ARRAY_ACCELERATOR_DISABLED},
          {ATTR_NAME_LOGICAL_DRIVE_ACCELERATOR, ATTR_VALUE_LOGICAL_DRIVE_ACCELERATOR_ALL_DISABLED}}},
        {"the short map of a controller of 32 logical drives", {{"maxLogicalDrives", "32"}},
         R"({"acceleratorDisabled":true})", kNoPartner,
         {{ATTR_NAME_ARRAY_ACCELERATOR, ATTR_VALUE_ARRAY_ACCELERATOR_DISABLED}}},
    };
    for (const CacheCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Drive 0 sits on drives 0 and 1, and drive 1 on drives 2 and 3. The case's keys configure
        // the machine for the whole load.
        Load(Disks(4), {LogicalDrive(0, DataDrives(0, 1), c.drive0), LogicalDrive(1, DataDrives(2, 3), c.drive1)},
             c.keys);
        const DevicePtr drive = Volume(0);
        ASSERT_TRUE(drive);
        // Only the attributes a case lists are checked, and each case is compared after its own
        // fresh re-enumeration.
        ExpectAttributes(drive, c.expected);
    }
}

// The long map of a controller beyond 32 logical drives reaches drive 40.
TEST_F(LogicalDriveCache, LongAcceleratorMap)
{
    // Drive 40 lies past the first 32 logical drives, so its disabled state can only come from the
    // long map. Drive 0 staying enabled shows the setting lands on the right drive.
    Load(Disks(4), {LogicalDrive(0, DataDrives(0, 1)), LogicalDrive(40, DataDrives(2, 3), R"({"acceleratorDisabled":true})")});
    EXPECT_EQ(Text(40, ATTR_NAME_ARRAY_ACCELERATOR), ATTR_VALUE_ARRAY_ACCELERATOR_DISABLED);
    EXPECT_EQ(Text(0, ATTR_NAME_ARRAY_ACCELERATOR), ATTR_VALUE_ARRAY_ACCELERATOR_ENABLED);
}

// A long map placed past the end of the reply is not read: the drive's
// accelerator state stays unknown and the accelerator does not count.
TEST_F(LogicalDriveCache, LongMapPastTheReply)
{
    // mapOffset 60000 places the long map beyond the end of the reply.
    Load(Disks(4), {LogicalDrive(0, DataDrives(0, 1))}, {{"maxPhysicalDrives", "128"}, {"mapOffset", "60000"}});
    ExpectAttributes(Volume(0), {{ATTR_NAME_ARRAY_ACCELERATOR, ""},
                                 {ATTR_NAME_LOGICAL_DRIVE_ACCELERATOR, ATTR_VALUE_LOGICAL_DRIVE_ACCELERATOR_ALL_DISABLED}});
}

// A read whose cache commands fail publishes what does not depend on them.
TEST_F(LogicalDriveCache, FailedCacheReads)
{
    Load(Disks(4), {LogicalDrive(0, DataDrives(0, 1), R"({"cacheRole":2,"cachePartner":1,"luCacheState":1,"acceleratedPath":true})"),
                    LogicalDrive(1, DataDrives(2, 3), R"({"cacheRole":1,"cachePartner":0,"writePolicyStatus":1})")},
         {{"featurePages", SsdCachingPages(2)}, {"maxLogicalDrives", "32"}});
    // The cache read's command fails from here on, so only the read below sees the failure.
    FailCtrl0Command("BMIC READ 0xC1");
    Operations::ReadLogicalDriveInfo read;
    ASSERT_TRUE(read.visit(dynamic_cast<Schema::LogicalDrive&>(*Volume(0))).IsSuccess());
    // The pairing still shows primary LUN with cache LUN 1, and the SSD cache still serves the
    // drive. The state, dirty lines and write policy status are the values the failed commands
    // would have supplied.
    ExpectAttributes(Volume(0), {{ATTR_NAME_ARRAY_ACCELERATOR, ATTR_VALUE_ARRAY_ACCELERATOR_DISABLED},
                                 {ATTR_NAME_CACHING_ASSOCIATION, ATTR_VALUE_CACHING_ASSOCIATION_PRIMARY_LUN},
                                 {ATTR_NAME_CACHE_LUN, "1"},
                                 {ATTR_NAME_LU_CACHE_STATE, ""},
                                 {ATTR_NAME_DIRTY_CACHE_LINES, ""},
                                 {ATTR_NAME_CACHE_WRITE_POLICY_STATUS, ""},
                                 {ATTR_NAME_LOGICAL_DRIVE_ACCELERATOR, ATTR_VALUE_LOGICAL_DRIVE_ACCELERATOR_SSD_CACHE}});
}

}  // namespace
