// The command read cache switched through the cache-settings operation: the
// process-wide switch and default on the root, one controller's caching and
// its flush, shown by whether a controller read reaches ctrl0 (its request
// log) or is answered from memory.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "controller_flash_machine.h"
#include "discovery/capability_text.h"
#include "discovery/raid_machine.h"
#include "velk/commands/ControllerCommandTemplates.h"
#include "velk/commands/ControllerCommandTraits.h"
#include "velk/core/Filter.h"
#include "velk/operations/controller/FlagAttribute.h"
#include "velk/operations/write/WriteCacheSettings.h"
#include "velk/schema/ArrayController.h"
#include "velk/system/CommandCache.h"

namespace {

using namespace flashtest;
using raidtest::DevicePtr;

constexpr const char* kIdentifyController = "BMIC READ 0x11";

const std::string kFlushTrue = Operations::FlagValue(ATTR_NAME_CLEAR_DEVICE_CACHE, true);

class CacheSettings : public raidtest::RaidMachine {
protected:
    void SetUp() override
    {
        Core::SysMod::SetCommandCacheEnabled(false);
        Load({raidtest::Disk(0)}, {});
    }

    void TearDown() override
    {
        Core::SysMod::SetCommandCacheEnabled(false);
        raidtest::RaidMachine::TearDown();
    }

    // Performs the operation on the device as a caller does.
    static Core::OperationReturn Write(const DevicePtr& device, const Arguments& arguments)
    {
        const Common::shared_ptr<Core::DeviceOperation> operation(new Operations::WriteCacheSettings());
        AddArguments(*operation, arguments);
        return device->PerformOperation(operation);
    }

    static std::string Status(const Core::OperationReturn& result)
    {
        return result.GetAttributeText(ATTR_NAME_STATUS);
    }

    static Core::FilterReturn Filter(const DevicePtr& device)
    {
        Operations::WriteCacheSettings operation;
        return Core::ApplyFilter(operation.GetFilter(), device);
    }

    // The cache on with enabled adapters, and ctrl0's adapter cached by a
    // re-enumeration.
    void CacheCtrl0()
    {
        ASSERT_EQ(Status(Write(root_, {{ATTR_NAME_COMMAND_CACHE, ATTR_VALUE_COMMAND_CACHE_ENABLED},
                                       {ATTR_NAME_DEVICE_CACHE_DEFAULT, ATTR_VALUE_DEVICE_CACHE_DEFAULT_ENABLED}})),
                  ATTR_VALUE_STATUS_SUCCESS);
        Reenumerate();
        ASSERT_TRUE(Core::SysMod::HasDeviceCache(Address()));
    }

    std::string Address()
    {
        return dynamic_cast<Schema::ArrayController&>(*Controller()).GetDeviceAddress();
    }

    // How many of two identify reads from now on reached ctrl0.
    std::size_t IdentifyTwice()
    {
        plat::test::requestLog().clear();
        for (int i = 0; i < 2; ++i) {
            SenseControllerCommand<IdentifyControllerTrait> identify;
            EXPECT_TRUE(identify.Send(dynamic_cast<BMICDevice&>(*Controller())));
        }
        return Records(kIdentifyController).size();
    }

    static std::vector<std::string> Offered(const DevicePtr& device)
    {
        Operations::WriteCacheSettings operation;
        return discoverytest::CapabilityText(*operation.GetCapability(device));
    }
};

TEST_F(CacheSettings, TheRootSetsTheSwitchAndTheDefaultOrNamesTheMissingArgument)
{
    struct Case {
        const char* what;
        Arguments arguments;
        std::string status;
        std::string missing;  // the argument named, when one is missing
        bool cacheOn;
        bool defaultOn;
    };
    const std::vector<Case> cases = {
        {"neither argument", {}, ATTR_VALUE_STATUS_ARGUMENT_MISSING, ATTR_NAME_COMMAND_CACHE, true, true},
        {"on without a default",
         {{ATTR_NAME_COMMAND_CACHE, ATTR_VALUE_COMMAND_CACHE_ENABLED}},
         ATTR_VALUE_STATUS_ARGUMENT_MISSING,
         ATTR_NAME_DEVICE_CACHE_DEFAULT,
         true,
         true},
        {"off without a default",
         {{ATTR_NAME_COMMAND_CACHE, ATTR_VALUE_COMMAND_CACHE_DISABLED}},
         ATTR_VALUE_STATUS_SUCCESS,
         "",
         false,
         false},
        {"a misspelt switch is off",
         {{ATTR_NAME_COMMAND_CACHE, "ATTR_VALUE_COMMAND_CACHE_ENABLE"}},
         ATTR_VALUE_STATUS_SUCCESS,
         "",
         false,
         false},
        {"off, the default set last",
         {{ATTR_NAME_COMMAND_CACHE, ATTR_VALUE_COMMAND_CACHE_DISABLED},
          {ATTR_NAME_DEVICE_CACHE_DEFAULT, ATTR_VALUE_DEVICE_CACHE_DEFAULT_ENABLED}},
         ATTR_VALUE_STATUS_SUCCESS,
         "",
         false,
         true},
        {"on with the default off",
         {{ATTR_NAME_COMMAND_CACHE, ATTR_VALUE_COMMAND_CACHE_ENABLED},
          {ATTR_NAME_DEVICE_CACHE_DEFAULT, ATTR_VALUE_DEVICE_CACHE_DEFAULT_DISABLED}},
         ATTR_VALUE_STATUS_SUCCESS,
         "",
         true,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Every case starts with both on.
        Core::SysMod::SetCommandCacheEnabled(true);
        Core::SysMod::SetDeviceCacheDefault(true);
        const Core::OperationReturn result = Write(root_, c.arguments);
        EXPECT_EQ(Status(result), c.status);
        EXPECT_EQ(result.GetAttributeText(ATTR_NAME_ARGUMENT_NAME), c.missing);
        EXPECT_EQ(Core::SysMod::IsCommandCacheEnabled(), c.cacheOn);
        EXPECT_EQ(Core::SysMod::GetDeviceCacheDefault(), c.defaultOn);
    }
}

TEST_F(CacheSettings, SwitchingTheCacheOffDropsEveryAdaptersReplies)
{
    CacheCtrl0();
    EXPECT_EQ(IdentifyTwice(), 0u);
    EXPECT_EQ(Status(Write(root_, {{ATTR_NAME_COMMAND_CACHE, ATTR_VALUE_COMMAND_CACHE_DISABLED}})),
              ATTR_VALUE_STATUS_SUCCESS);
    EXPECT_FALSE(Core::SysMod::HasDeviceCache(Address()));
    EXPECT_EQ(IdentifyTwice(), 2u);
}

TEST_F(CacheSettings, AControllersReadsAreAnsweredFromMemoryUntilFlushedOrSwitchedOff)
{
    CacheCtrl0();
    // The re-enumeration left the identify reply cached.
    EXPECT_EQ(IdentifyTwice(), 0u);
    EXPECT_EQ(Offered(Controller()),
              (std::vector<std::string>{
                  "ATTR_NAME_DEVICE_CACHE: ATTR_VALUE_DEVICE_CACHE_DISABLED "
                  "ATTR_VALUE_DEVICE_CACHE_ENABLED+default+current",
                  "ATTR_NAME_CLEAR_DEVICE_CACHE: ATTR_VALUE_CLEAR_DEVICE_CACHE_FALSE+default "
                  "ATTR_VALUE_CLEAR_DEVICE_CACHE_TRUE",
              }));

    // The flush keeps caching on: the first read goes out, the second not.
    EXPECT_EQ(Status(Write(Controller(), {{ATTR_NAME_DEVICE_CACHE, ATTR_VALUE_DEVICE_CACHE_ENABLED},
                                          {ATTR_NAME_CLEAR_DEVICE_CACHE, kFlushTrue}})),
              ATTR_VALUE_STATUS_SUCCESS);
    EXPECT_FALSE(Core::SysMod::HasCachedReplies(Address()));
    EXPECT_EQ(Offered(Controller()).size(), 1u);
    EXPECT_EQ(IdentifyTwice(), 1u);

    // Switched off (a flush with it is ignored): every read goes out.
    EXPECT_EQ(Status(Write(Controller(), {{ATTR_NAME_DEVICE_CACHE, ATTR_VALUE_DEVICE_CACHE_DISABLED},
                                          {ATTR_NAME_CLEAR_DEVICE_CACHE, kFlushTrue}})),
              ATTR_VALUE_STATUS_SUCCESS);
    EXPECT_FALSE(Core::SysMod::IsDeviceCacheEnabled(Address()));
    EXPECT_EQ(IdentifyTwice(), 2u);

    // Switched on again: cached after the first.
    EXPECT_EQ(Status(Write(Controller(), {{ATTR_NAME_DEVICE_CACHE, ATTR_VALUE_DEVICE_CACHE_ENABLED}})),
              ATTR_VALUE_STATUS_SUCCESS);
    EXPECT_EQ(IdentifyTwice(), 1u);
}

TEST_F(CacheSettings, AControllerWithoutItsSwitchIsToldSoAndKeepsItsCache)
{
    CacheCtrl0();
    const Core::OperationReturn result = Write(Controller(), {{ATTR_NAME_CLEAR_DEVICE_CACHE, kFlushTrue}});
    EXPECT_EQ(Status(result), ATTR_VALUE_STATUS_ARGUMENT_MISSING);
    EXPECT_EQ(result.GetAttributeText(ATTR_NAME_ARGUMENT_NAME), ATTR_NAME_DEVICE_CACHE);
    EXPECT_TRUE(Core::SysMod::HasCachedReplies(Address()));
}

TEST_F(CacheSettings, TheFilterTakesTheRootAndCachedControllersOnly)
{
    EXPECT_TRUE(Filter(root_).available);
    const std::vector<DevicePtr> drives = Children(Controller(), ATTR_VALUE_TYPE_PHYSICAL_DRIVE);
    ASSERT_FALSE(drives.empty());

    struct Case {
        const char* what;
        DevicePtr device;
        std::string reason;
    };
    // The cache is off.
    for (const Case& c : {Case{"a drive", drives.front(), ATTR_VALUE_UNAVAILABLE_REASON_NOT_APPLICABLE},
                          Case{"the cache off", Controller(), ATTR_VALUE_UNAVAILABLE_REASON_COMMAND_CACHE_DISABLED}}) {
        SCOPED_TRACE(c.what);
        const Core::FilterReturn verdict = Filter(c.device);
        EXPECT_FALSE(verdict.available);
        EXPECT_EQ(verdict.GetAttributeText(ATTR_NAME_UNAVAILABLE_REASON), c.reason);
    }
    // On, but not re-enumerated since: the adapter has no entry yet.
    Write(root_, {{ATTR_NAME_COMMAND_CACHE, ATTR_VALUE_COMMAND_CACHE_ENABLED},
                  {ATTR_NAME_DEVICE_CACHE_DEFAULT, ATTR_VALUE_DEVICE_CACHE_DEFAULT_DISABLED}});
    EXPECT_EQ(Filter(Controller()).GetAttributeText(ATTR_NAME_UNAVAILABLE_REASON),
              ATTR_VALUE_UNAVAILABLE_REASON_DEVICE_NOT_YET_CACHED);
    Reenumerate();
    EXPECT_TRUE(Filter(Controller()).available);
    // An entry made with the default off caches nothing.
    EXPECT_EQ(IdentifyTwice(), 2u);
    EXPECT_EQ(Offered(root_),
              (std::vector<std::string>{
                  "ATTR_NAME_COMMAND_CACHE: ATTR_VALUE_COMMAND_CACHE_DISABLED "
                  "ATTR_VALUE_COMMAND_CACHE_ENABLED+default+current",
                  "ATTR_NAME_DEVICE_CACHE_DEFAULT: ATTR_VALUE_DEVICE_CACHE_DEFAULT_DISABLED+current "
                  "ATTR_VALUE_DEVICE_CACHE_DEFAULT_ENABLED+default",
              }));
}

}  // namespace
