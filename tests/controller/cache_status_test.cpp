// The cache publisher on simulated controllers of both personalities: cache
// status and state from the status bits and disable reasons, the controller
// states they set, board, flash-backed cache and waiting flags, batteries,
// the cache module's memory and the inactive cache's transformation values.

#include <gtest/gtest.h>

#include <functional>

#include "cache_machine.h"
#include "flag_attributes.h"
#include "velk/operations/controller/CacheStatusPublishers.h"

namespace {

using cachetest::Attribute;
using flagtest::Absent;
using flagtest::Expected;
using flagtest::Off;
using flagtest::On;
using Replies = sim::CissControllerSettings::CacheReplies;

// Each Case is run once per personality by CacheStatus::Run, which builds fresh settings from it,
// reads the cache, publishes, and then checks the expected attributes.
struct Case {
    // Label for the case; Run adds the personality name to it so a failure names both.
    const char* what;
    // Copied into the simulated controller's cache replies before each read, so every personality
    // sees the same replies.
    Replies replies;
    // Attributes checked after publishing: a literal value, On or Off for a flag, or Absent when
    // the publisher must not leave the attribute.
    std::vector<Expected> expected;
    // Attributes the read starts from. Cases swap in their own list to set the logical drive
    // count, the firmware family or software RAID.
    std::vector<Attribute> attributes = cachetest::ActiveCache();
    // Optional edit to the identify details, applied before the read. When it is null the defaults
    // stand.
    std::function<void(sim::CissControllerSettings&)> identify = nullptr;
    uint16_t logicalDrives = 0;
    // Optional edit to the controller, applied after the read and before publishing, so it looks
    // like abilities the read itself found.
    std::function<void(Schema::ArrayController&)> expansion = nullptr;
};

// Identify byte 121 with bits 1 and 2: the dirty-cache test is on.
void DirtyCacheTest(sim::CissControllerSettings& s) { s.identifyDetails.familyFlags = 0x0600; }
// Bit 31 of the identify word at 184: flash-backed cache supported.
void FlashBacked(sim::CissControllerSettings& s) { s.identifyDetails.featureBits = 1u << 31; }
// Bit 27 of the extended identify word at 268: module at fail-safe speed.
void FailsafeSpeed(sim::CissControllerSettings& s)
{
    s.identifyDetails.extendedLength = 1024;
    s.identifyDetails.extendedFeatureBits = 1u << 27;
}

// The fixture takes ReadCache from CacheController; Run drives every table-based test in this
// file.
class CacheStatus : public cachetest::CacheController {
protected:
    // For each personality, the order is: replies, identify edit, read, expansion edit, publish,
    // check. The identify edit must come before the read because the read consumes the settings,
    // and the expansion edit must come before publishing.
    void Run(const Case& c)
    {
        for (cachetest::Personality personality : cachetest::kPersonalities) {
            // New settings for each personality, so nothing from one pass leaks into the next.
            sim::CissControllerSettings settings;
            settings.cacheReplies = c.replies;
            if (c.identify) c.identify(settings);
            cachetest::CacheRead read = ReadCache(settings, personality, c.attributes, c.logicalDrives);
            Schema::ArrayController& controller = *read.base.controller;
            if (c.expansion) c.expansion(controller);
            // Publishes from the pieces the read returned: cache status reply, identify data,
            // subsystem information and feature pages, plus which pages are available.
            Operations::PublishCacheInformation(controller, read.cacheStatus, read.base.identify,
                                                read.subsystemInformation, read.base.featurePages,
                                                read.base.pagesAvailable);
            flagtest::ExpectAttributes(controller, c.expected,
                                       std::string(c.what) + " (" + identifytest::Name(personality) + ")");
        }
    }
};

// The expansion abilities the read found: a transformation cache of 100
// units, usable without power.
void PowerlessTransformation(Schema::ArrayController& controller)
{
    // The no-board case expects a published transformation cache size of "200" for the 100 set
    // here.
    controller.SetTransformationCacheSize(100);
    controller.SetPowerlessTransformationSupported(true);
}

// Status and state are expected to come from the status bits and disable reason of an active
// cache, with a controller state and a not-OK status only for some reasons.
TEST_F(CacheStatus, StatusAndStateOfAnActiveCache)
{
    // With status 0 and reason 17, the case expects no cache state, so the reason is ignored.
    // Reason 17 with status 0x2 gives READ_ERROR and CACHE_PROBLEM. Reason 9 (a gap) and reason 40
    // (past the table) both fall back to RUN_WRX. Reason 1 normally gives low batteries, but the
    // fail-safe-speed identify bit overrides it. The dirty-cache state needs the identify test
    // bits and a nonzero logical drive count. With a count of "0", the auto revision "0" is still
    // published but no state is.
    const Case cases[] = {
        {"configured and enabled", {.status = 0x1},
         {{ATTR_NAME_CACHE_STATUS, "ATTR_VALUE_CACHE_STATUS_OK"}, Absent(ATTR_NAME_CACHE_STATE),
          Off(ATTR_NAME_CACHE_DISABLED), Absent(ATTR_NAME_CONTROLLER_STATE), Absent(ATTR_NAME_STATUS)}},
        {"not configured: the reason is not read", {.status = 0, .disableReason = 17},
         {{ATTR_NAME_CACHE_STATUS, "ATTR_VALUE_CACHE_STATUS_NOT_CONFIGURED"}, Absent(ATTR_NAME_CACHE_STATE),
          Absent(ATTR_NAME_CONTROLLER_STATE)}},
        {"permanently disabled for low batteries", {.status = 0x6, .disableReason = 1},
         {{ATTR_NAME_CACHE_STATUS, "ATTR_VALUE_CACHE_STATUS_PERMANENTLY_DISABLED"},
          {ATTR_NAME_CACHE_STATE, "ATTR_VALUE_CACHE_STATE_DISABLED_LOW_BATTERIES"}, On(ATTR_NAME_CACHE_DISABLED),
          Absent(ATTR_NAME_CONTROLLER_STATE)}},
        {"temporarily disabled, wrong board", {.status = 0x2, .disableReason = 0},
         {{ATTR_NAME_CACHE_STATUS, "ATTR_VALUE_CACHE_STATUS_TEMPORARILY_DISABLED"},
          {ATTR_NAME_CACHE_STATE, "ATTR_VALUE_CACHE_STATE_DISABLED_WRONG_BOARD"},
          {ATTR_NAME_CONTROLLER_STATE, "ATTR_VALUE_CONTROLLER_STATE_CACHE_PROBLEM"},
          {ATTR_NAME_STATUS, "ATTR_VALUE_STATUS_NOT_OK"}}},
        {"wrong board with a dirty cache",
         {.status = 0x2, .disableReason = 0, .autoRevision = 7, .dirtyCache = true},
         {{ATTR_NAME_CACHE_STATE, "ATTR_VALUE_CACHE_STATE_DISABLED_DIRTY_QUINDOR_CACHE"},
          {ATTR_NAME_CACHE_AUTO_REVISION, "7"}, Absent(ATTR_NAME_CONTROLLER_STATE)},
         {cachetest::ActiveCache()[0], cachetest::ActiveCache()[1], {ATTR_NAME_LOGICAL_DRIVE_COUNT, "2"}},
         DirtyCacheTest},
        {"dirty bit without logical drives", {.status = 0x1, .dirtyCache = true},
         {Absent(ATTR_NAME_CACHE_STATE), {ATTR_NAME_CACHE_AUTO_REVISION, "0"}},
         {cachetest::ActiveCache()[0], cachetest::ActiveCache()[1], {ATTR_NAME_LOGICAL_DRIVE_COUNT, "0"}},
         DirtyCacheTest},
        {"a reason the table names with a controller state", {.status = 0x2, .disableReason = 17},
         {{ATTR_NAME_CACHE_STATE, "ATTR_VALUE_CACHE_STATE_DISABLED_READ_ERROR"},
          {ATTR_NAME_CONTROLLER_STATE, "ATTR_VALUE_CONTROLLER_STATE_CACHE_PROBLEM"}}},
        {"a reason in a gap of the table", {.status = 0x2, .disableReason = 9},
         {{ATTR_NAME_CACHE_STATE, "ATTR_VALUE_CACHE_STATE_DISABLED_RUN_WRX"}}},
        {"a reason past the table", {.status = 0x4, .disableReason = 40},
         {{ATTR_NAME_CACHE_STATE, "ATTR_VALUE_CACHE_STATE_DISABLED_RUN_WRX"}}},
        {"an error bit after valid data", {.status = 0x1 | 1u << 3 | 1u << 8},
         {{ATTR_NAME_CACHE_STATE, "ATTR_VALUE_CACHE_STATE_ERROR_DETECTED_RUN_WRX"}}},
        {"valid data alone", {.status = 0x1 | 1u << 3},
         {{ATTR_NAME_CACHE_STATE, "ATTR_VALUE_CACHE_STATE_VALID_DATA_FOUND_IN_CACHE"}}},
        {"incompatible module", {.status = 0x1 | 1u << 19},
         {{ATTR_NAME_CACHE_STATE, "ATTR_VALUE_CACHE_STATE_DISABLED_INCOMPATIBLE_CACHE_MODULE"},
          {ATTR_NAME_CONTROLLER_STATE, "ATTR_VALUE_CONTROLLER_STATE_INCOMPATIBLE_CACHE_MODULE_ATTACHED"}}},
        {"flash memory detached, flash-backed cache installed", {.status = 0x1 | 1u << 16 | 1u << 17},
         {On(ATTR_NAME_FLASH_MEMORY_DETACHED), On(ATTR_NAME_VANTORIS_SUPPORTED), On(ATTR_NAME_VANTORIS_INSTALLED)},
         cachetest::ActiveCache(), FlashBacked},
        {"no flash-backed cache support", {.status = 0x1 | 1u << 16},
         {Absent(ATTR_NAME_FLASH_MEMORY_DETACHED), Off(ATTR_NAME_VANTORIS_SUPPORTED),
          Absent(ATTR_NAME_VANTORIS_INSTALLED)}},
        {"module at fail-safe speed overrides the reason", {.status = 0x2, .disableReason = 1},
         {{ATTR_NAME_CACHE_STATE, "ATTR_VALUE_CACHE_STATE_DEGRADED_MODULE_RUNNING_AT_FAILSAFE_SPEED"}},
         cachetest::ActiveCache(), FailsafeSpeed},
        {"waiting for cache room",
         {.noBatteryWriteCache = true, .waitingForCacheRoom = true, .status = 0x1, .canWaitForCacheRoom = true,
          .canRecoverCacheModule = true},
         {On(ATTR_NAME_FIRMWARE_CAN_WAIT_FOR_CACHE_ROOM), On(ATTR_NAME_WAIT_FOR_CACHE_ROOM),
          On(ATTR_NAME_FIRMWARE_ALLOWS_RECOVER_CACHE_MODULE),
          {ATTR_NAME_NO_BATTERY_WRITE_CACHE, "ATTR_VALUE_NO_BATTERY_WRITE_CACHE_ENABLED"}}},
        {"firmware that cannot wait", {.waitingForCacheRoom = true, .status = 0x1},
         {Off(ATTR_NAME_FIRMWARE_CAN_WAIT_FOR_CACHE_ROOM), Absent(ATTR_NAME_WAIT_FOR_CACHE_ROOM),
          Off(ATTR_NAME_FIRMWARE_ALLOWS_RECOVER_CACHE_MODULE),
          {ATTR_NAME_NO_BATTERY_WRITE_CACHE, "ATTR_VALUE_NO_BATTERY_WRITE_CACHE_DISABLED"}}},
    };
    // Run loops over every personality, so every case must hold for each one.
    for (const Case& c : cases) Run(c);
}

// Without a cache board, a software RAID controller is expected to publish no cache status, state,
// size or controller state at all, even for status bits that mean wrong board. The transformation
// values are still published.
TEST_F(CacheStatus, SoftwareRaidWithoutBoardHasNoActiveCache)
{
    // Keeps only the first ActiveCache attribute and adds the software RAID marker.
    const std::vector<Attribute> softwareRaid = {
        cachetest::ActiveCache()[0], {ATTR_NAME_IS_SOFTWARE_RAID, "ATTR_VALUE_IS_SOFTWARE_RAID_TRUE"}};
    // With a board, the same controller becomes active: status OK, disabled flag off, and a total
    // size of "128" from a reply size of 64.
    const Case cases[] = {
        {"no board", {.status = 0x2, .disableReason = 0, .totalCacheSize = 64, .cacheBoard = false},
         {Off(ATTR_NAME_CACHE_BOARD_PRESENT), Absent(ATTR_NAME_CACHE_DISABLED), Absent(ATTR_NAME_CACHE_STATUS),
          Absent(ATTR_NAME_CACHE_STATE), Absent(ATTR_NAME_CONTROLLER_STATE), Absent(ATTR_NAME_CACHE_SIZE_TOTAL),
          Absent(ATTR_NAME_NO_BATTERY_WRITE_CACHE), {ATTR_NAME_TRANSFORMATION_CACHE_SIZE, "200"},
          On(ATTR_NAME_POWERLESS_TRANSFORMATION_SUPPORT)},
         softwareRaid, nullptr, 0, PowerlessTransformation},
        {"a board makes it active", {.status = 0x1, .totalCacheSize = 64, .cacheBoard = true},
         {On(ATTR_NAME_CACHE_BOARD_PRESENT), Off(ATTR_NAME_CACHE_DISABLED),
          {ATTR_NAME_CACHE_STATUS, "ATTR_VALUE_CACHE_STATUS_OK"}, {ATTR_NAME_CACHE_SIZE_TOTAL, "128"}},
         softwareRaid, nullptr, 0, PowerlessTransformation},
    };
    for (const Case& c : cases) Run(c);
}

// The battery status needs a board and at least one pack. With zero packs, nothing about batteries
// is expected, even when good and failed bits are set.
TEST_F(CacheStatus, Batteries)
{
    // Adds the firmware family under which a good-pack count is expected. The first case, without
    // this family, expects that count to be absent.
    const std::vector<Attribute> toskary = {cachetest::ActiveCache()[0], cachetest::ActiveCache()[1],
                                            {ATTR_NAME_CONTROLLER_FIRMWARE_FAMILY,
                                             ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_TOSKARY}};
    // With two packs, good bits 0x3 give OK and 0x1 gives not fully charged. Any failed bit, here
    // 0x2, gives FAILED even when every good bit is set.
    const Case cases[] = {
        {"every pack good", {.batteryPacks = 2, .goodBatteries = 0x3, .cacheBoard = true},
         {{ATTR_NAME_BATTERY_PACK_COUNT, "2"}, {ATTR_NAME_BATTERY_STATUS, "ATTR_VALUE_BATTERY_STATUS_OK"},
          Absent(ATTR_NAME_BATTERY_FAILED_LIST), Absent(ATTR_NAME_BATTERY_GOOD_COUNT)}},
        {"one pack charging", {.batteryPacks = 2, .goodBatteries = 0x1, .cacheBoard = true},
         {{ATTR_NAME_BATTERY_STATUS, "ATTR_VALUE_BATTERY_STATUS_NOT_FULLY_CHARGED"}}},
        {"a failed pack", {.batteryPacks = 2, .goodBatteries = 0x3, .failedBatteries = 0x2, .cacheBoard = true},
         {{ATTR_NAME_BATTERY_STATUS, "ATTR_VALUE_BATTERY_STATUS_FAILED"}}},
        {"no board", {.batteryPacks = 2, .goodBatteries = 0x3, .cacheBoard = false},
         {{ATTR_NAME_BATTERY_PACK_COUNT, "2"}, Absent(ATTR_NAME_BATTERY_STATUS)}},
        {"no packs", {.batteryPacks = 0, .goodBatteries = 0x3, .failedBatteries = 0x1, .cacheBoard = true},
         {Absent(ATTR_NAME_BATTERY_PACK_COUNT), Absent(ATTR_NAME_BATTERY_GOOD_COUNT),
          Absent(ATTR_NAME_BATTERY_STATUS), Absent(ATTR_NAME_BATTERY_FAILED_LIST)},
         toskary},
        {"a family that counts good packs", {.batteryPacks = 3, .goodBatteries = 3, .cacheBoard = true},
         {{ATTR_NAME_BATTERY_GOOD_COUNT, "3"}}, toskary},
    };
    // Each case runs under every personality through Run.
    for (const Case& c : cases) Run(c);
}

// Failed batteries are expected as the positions of the set bits. 0x8002 has bits 1 and 15 set, so
// the list is {1, 15}, even though 15 is past the four packs reported.
TEST_F(CacheStatus, FailedBatteriesAreListedByNumber)
{
    sim::CissControllerSettings settings;
    settings.cacheReplies = {.batteryPacks = 4, .failedBatteries = 0x8002, .cacheBoard = true};
    // Only one personality is used here, because this case checks the list contents rather than
    // personality handling.
    cachetest::CacheRead read = ReadCache(settings, cachetest::Personality::IdentifyOnly, cachetest::ActiveCache());
    Operations::PublishCacheInformation(*read.base.controller, read.cacheStatus, read.base.identify,
                                        read.subsystemInformation, read.base.featurePages, read.base.pagesAvailable);
    std::vector<unsigned> numbers;
    // Each list element is read back as an unsigned char and widened so it can be compared as
    // unsigned.
    for (const Core::AttributeValue& battery : read.base.controller->GetAttribute(ATTR_NAME_BATTERY_FAILED_LIST).ToList()) {
        numbers.push_back(battery.GetValue<unsigned char>());
    }
    EXPECT_EQ(numbers, (std::vector<unsigned>{1, 15}));
}

// Publishing onto a controller that already carries values must drop values the new read no longer
// supports, not just add new ones.
TEST_F(CacheStatus, EarlierValuesGoWhenTheReadNoLongerGivesThem)
{
    sim::CissControllerSettings settings;
    // Disabled with a reason and one battery pack: the first publish is expected to set a cache
    // state and a battery status.
    settings.cacheReplies = {.status = 0x2, .disableReason = 1, .batteryPacks = 1, .goodBatteries = 1,
                             .cacheBoard = true};
    cachetest::CacheRead read = ReadCache(settings, cachetest::Personality::IdentifyOnly, cachetest::ActiveCache());
    Schema::ArrayController& controller = *read.base.controller;
    // Attributes added by hand, not from the read, to check whether the second publish removes or
    // replaces them.
    controller.AddAttribute(Attribute(ATTR_NAME_WAIT_FOR_CACHE_ROOM, "ATTR_VALUE_WAIT_FOR_CACHE_ROOM_TRUE"));
    controller.AddAttribute(Attribute(ATTR_NAME_CACHE_RATIO, "ATTR_VALUE_CACHE_RATIO_30_70"));
    Operations::PublishCacheInformation(controller, read.cacheStatus, read.base.identify, read.subsystemInformation,
                                        read.base.featurePages, read.base.pagesAvailable);
    EXPECT_TRUE(controller.HasAttribute(ATTR_NAME_CACHE_STATE));
    EXPECT_TRUE(controller.HasAttribute(ATTR_NAME_BATTERY_STATUS));

    // The next read finds a healthy cache without batteries.
    sim::CissControllerSettings healthy;
    healthy.cacheReplies = {.status = 0x1, .cacheBoard = true};
    // The second read starts from an empty attribute list. Its results are published onto the
    // first controller, not onto the new one.
    cachetest::CacheRead next = ReadCache(healthy, cachetest::Personality::IdentifyOnly, {});
    Operations::PublishCacheInformation(controller, next.cacheStatus, next.base.identify, next.subsystemInformation,
                                        next.base.featurePages, next.base.pagesAvailable);
    flagtest::ExpectAttributes(controller,
                               {{ATTR_NAME_CACHE_STATUS, "ATTR_VALUE_CACHE_STATUS_OK"}, Absent(ATTR_NAME_CACHE_STATE),
                                Absent(ATTR_NAME_WAIT_FOR_CACHE_ROOM), Absent(ATTR_NAME_BATTERY_PACK_COUNT),
                                Absent(ATTR_NAME_BATTERY_STATUS)},
                               "second read");
    // Only checks that the hand-set ratio is gone; the test does not require a particular new
    // value.
    EXPECT_NE(controller.GetAttributeText(ATTR_NAME_CACHE_RATIO), "ATTR_VALUE_CACHE_RATIO_30_70");
}

// The cache module's memory width and transfer rate are expected from the subsystem information
// under every personality, as unsigned short values.
TEST_F(CacheStatus, CacheModuleMemoryFromTheSubsystemInformation)
{
    sim::CissControllerSettings settings;
    settings.cacheReplies = {.status = 0x1, .cacheBoard = true, .memoryDataWidth = 72, .memoryTransferRate = 2400};
    for (cachetest::Personality personality : cachetest::kPersonalities) {
        cachetest::CacheRead read = ReadCache(settings, personality, cachetest::ActiveCache());
        Schema::ArrayController& controller = *read.base.controller;
        Operations::PublishCacheInformation(controller, read.cacheStatus, read.base.identify,
                                            read.subsystemInformation, read.base.featurePages,
                                            read.base.pagesAvailable);
        EXPECT_EQ(controller.GetAttribute(ATTR_NAME_CACHE_MODULE_MEMORY_DATA_WIDTH).GetValue<unsigned short>(), 72);
        EXPECT_EQ(controller.GetAttribute(ATTR_NAME_CACHE_MODULE_MEMORY_TRANSFER_RATE).GetValue<unsigned short>(),
                  2400);
    }
}

}  // namespace
