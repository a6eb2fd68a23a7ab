// The sample machine with ctrl0's physical and logical drives replaced by a
// test's own, re-enumerated with the library's operations registered, and
// what a test reads back: ctrl0's arrays, logical and physical drives, and
// the commands the controller was sent.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "adapter_machine.h"
#include "controller/described_controller.h"
#include "platform/testing.h"
#include "sim/faults.h"
#include "sim/request_log.h"
#include "support/machine_loaded.h"
#include "velk/commands/DriveMap.h"
#include "velk/core/Device.h"
#include "velk/operations/RegisterOperations.h"
#include "velk/schema/Array.h"
#include "velk/schema/ModRoot.h"
#include "velk/schema/SchemaAttributes.h"

namespace raidtest {

using DevicePtr = Common::shared_ptr<Core::Device>;

inline std::string Hex(unsigned value, int digits)
{
    char text[12];
    std::snprintf(text, sizeof text, "%0*X", digits, value);
    return text;
}

inline std::string Identity(const std::string& product, const std::string& serial, unsigned number)
{
    return R"("identity":{"vendor":"SIMVEND","product":")" + product + R"(","revision":"A100","serial":")" + serial +
           R"(","naa":"5000C50000AB)" + Hex(number, 4) + R"("})";
}

// A SAS disk of ctrl0; one `notForRaid` the controller does not take for
// RAID; `extra` adds members such as its "report".
inline std::string Disk(unsigned number, bool notForRaid = false, const std::string& extra = "")
{
    const std::string n = std::to_string(number);
    return R"({"name":"ctrl0disk)" + n + R"(","number":)" + n + R"(,"kind":"scsiDisk",)" +
           (notForRaid ? R"("notForRaid":true,)" : "") + (extra.empty() ? "" : extra + ",") +
           Identity("SIMSAS 1200", "RAIDDISK" + n, number) + "}";
}

inline std::string Tape(unsigned number)
{
    const std::string n = std::to_string(number);
    return R"({"name":"ctrl0tape)" + n + R"(","number":)" + n + R"(,"kind":"tape",)" +
           Identity("SIMTAPE LTO", "RAIDTAPE" + n, number) + "}";
}

// A logical drive with its "members" and "configuration" objects.
inline std::string LogicalDrive(unsigned number, const std::string& members, const std::string& configuration = "{}")
{
    const std::string n = std::to_string(number);
    return R"({"name":"ctrl0ld)" + n + R"(","number":)" + n + R"(,"identifier":"600508B1001C4D2A01020304050607)" +
           Hex(number, 2) + R"(",)" + Identity("LOGICAL VOLUME", "LD" + n, 0x100 + number) +
           R"(,"members":)" + members + R"(,"configuration":)" + configuration + "}";
}

inline std::string List(const std::vector<std::string>& items)
{
    std::string text = "[";
    for (const std::string& item : items) {
        text += (text.size() > 1 ? "," : "") + item;
    }
    return text + "]";
}

// The numbers whose bits the map sets, "{1,2,5}".
inline std::string Numbers(const DriveMap& map)
{
    std::string text;
    for (std::size_t i = 0; i < map.GetSize() * 8; ++i) {
        if (map.IsBitSet(i)) {
            text += (text.empty() ? "" : ",") + std::to_string(i);
        }
    }
    return "{" + text + "}";
}

// Fails ctrl0's management command of that name (the nth one from now, or
// every one) with a system error.
inline void FailCtrl0Command(const std::string& command, unsigned nth = 0)
{
    sim::Fault fault;
    fault.match.target = "ctrl0/CISS:0000000000000000";
    fault.match.command = command;
    fault.match.nth = nth;
    fault.action.kind = sim::FaultAction::Kind::SystemError;
    fault.action.error = 31;
    plat::test::faults().add(fault);
}

class RaidMachine : public ::testing::Test {
protected:
    void TearDown() override
    {
        Core::SysMod::SetCommandCacheEnabled(false);
        plat::test::resetMachine();
        std::filesystem::remove(path_);
    }

    // Describes ctrl0 with these drives and further ciss keys, in no box
    // unless the keys describe boxes, in the running machine; the library's
    // tree stays as it was.
    void DescribeCtrl0(const std::vector<std::string>& physical, const std::vector<std::string>& logical,
                  std::vector<std::pair<std::string, std::string>> keys = {})
    {
        keys.insert(keys.begin(), {"boxes", "[]"});
        keys.emplace_back("physical", List(physical));
        keys.emplace_back("logical", List(logical));
        std::string error;
        testsupport::StopUnlessLoaded(describedtest::LoadSampleWithKeys(keys, path_, &error), error);
    }

    // ctrl0 described so (DescribeCtrl0); then one re-enumeration.
    void Load(const std::vector<std::string>& physical, const std::vector<std::string>& logical,
              std::vector<std::pair<std::string, std::string>> keys = {})
    {
        DescribeCtrl0(physical, logical, std::move(keys));
        Discover();
    }

    // A fresh library tree of the running machine: one re-enumeration.
    void Discover()
    {
        if (commandCache_) {
            Core::SysMod::SetCommandCacheEnabled(true);
            Core::SysMod::SetDeviceCacheDefault(true);
        }
        Operations::RegisterOperations();
        root_ = (new Schema::ModRoot())->GetSharedThis();
        Reenumerate();
    }

    void Reenumerate()
    {
        Core::Device::ReenumeratePredicate everything;
        root_->Reenumerate(everything);
    }

    // ctrl0: the first array controller; empty when none was found (or the
    // machine never loaded).
    DevicePtr Controller()
    {
        if (!root_) return DevicePtr();
        const std::vector<DevicePtr> controllers = Children(root_, ATTR_VALUE_TYPE_ARRAY_CONTROLLER);
        return controllers.empty() ? DevicePtr() : controllers.front();
    }

    static std::vector<DevicePtr> Children(const DevicePtr& device, const std::string& type)
    {
        return discoverytest::ChildrenOfType(device, type);
    }

    // Each array of ctrl0 as "logical drives / data drives", in tree order.
    std::vector<std::string> Arrays()
    {
        std::vector<std::string> arrays;
        for (const DevicePtr& device : Children(Controller(), ATTR_VALUE_TYPE_ARRAY)) {
            const auto& array = dynamic_cast<const Schema::Array&>(*device);
            arrays.push_back(Numbers(array.GetLogicalDriveMap()) + " / " + Numbers(array.GetDataDriveMap()));
        }
        return arrays;
    }

    // The management commands the controllers were sent, by name.
    static std::vector<std::string> Sent()
    {
        std::vector<std::string> sent;
        for (const sim::RequestRecord& record : plat::test::requestLog().entries()) {
            sent.push_back(record.command);
        }
        return sent;
    }

    DevicePtr root_;
    std::filesystem::path path_ = describedtest::ScratchDescription("ostrel-raid");
    // Set by a fixture that keeps the system layer's command cache on (every
    // adapter cached from the first discovery on) through its loads.
    bool commandCache_ = false;
};

}  // namespace raidtest
