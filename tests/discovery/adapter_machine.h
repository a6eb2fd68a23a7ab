// Machines described by their storage section alone, for the root
// discoveries: adapters with their PCI identifiers, service, device node and
// driver sections, and the children a discovery hands to a fresh root.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

#include "platform/testing.h"
#include "support/machine_loaded.h"
#include "velk/core/Device.h"
#include "velk/operations/identity/ControllerIdentityTable.h"
#include "velk/schema/ModRoot.h"
#include "velk/schema/SchemaAttributes.h"
#include "velk/system/CommandCache.h"

namespace discoverytest {

using DevicePtr = Common::shared_ptr<Core::Device>;

inline std::string Hex4(unsigned value)
{
    char text[8];
    std::snprintf(text, sizeof text, "%04X", value & 0xFFFF);
    return text;
}

// The "pci" member of an adapter's description.
inline std::string Pci(unsigned vendor, unsigned device, unsigned subsystemVendor, unsigned subsystem)
{
    return R"("pci":{"vendor":")" + Hex4(vendor) + R"(","device":")" + Hex4(device) + R"(","subsystemVendor":")" +
           Hex4(subsystemVendor) + R"(","subsystem":")" + Hex4(subsystem) + R"("})";
}
inline std::string Pci(const Operations::ControllerIdentityRecord& row)
{
    return Pci(row.vendorId, row.deviceId, row.subsystemVendorId, row.subsystemDeviceId);
}

// The first identity row the predicate accepts.
template <class Predicate>
const Operations::ControllerIdentityRecord& IdentityRow(Predicate predicate)
{
    for (const Operations::ControllerIdentityRecord* r = Operations::ControllerIdentityTable; r->vendorId != 0; ++r) {
        if (predicate(*r)) {
            return *r;
        }
    }
    ADD_FAILURE() << "no identity row fits";
    return *Operations::ControllerIdentityTable;
}

// One adapter: name, "pci" member, service and further members.
inline std::string Adapter(const std::string& name, const std::string& pci, const std::string& service,
                           const std::string& rest)
{
    return R"({"name":")" + name + R"(",)" + pci + R"(,"service":")" + service + '"' +
           (rest.empty() ? "" : "," + rest) + "}";
}

// A device node with its instance id and, when not 0, its UI number.
inline std::string Node(const std::string& instance, unsigned uiNumber, const std::string& description = "")
{
    return R"("node":{"instanceId":")" + instance + '"' +
           (description.empty() ? std::string() : R"(,"description":")" + description + '"') + (uiNumber != 0 ? R"(,"uiNumber":)" + std::to_string(uiNumber) : std::string()) + "}";
}

class AdapterMachine : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir_ = std::filesystem::temp_directory_path() / ("ostrel-discovery-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir_ / "c");
        Core::SysMod::SetCommandCacheEnabled(false);
    }
    void TearDown() override
    {
        plat::test::resetMachine();
        std::filesystem::remove_all(dir_);
    }

    // Loads a machine of these adapters (and, when given, registry keys of
    // HKEY_LOCAL_MACHINE) with the extra storage members before them.
    void Load(const std::vector<std::string>& adapters, const std::string& storageExtra = "",
              const std::string& machineKeys = "")
    {
        std::string list;
        for (const std::string& adapter : adapters) {
            list += (list.empty() ? "" : ",") + adapter;
        }
        std::ofstream(dir_ / "m.json") << R"({"drives":[{"letter":"C","folder":"c"}],)"
                                       << (machineKeys.empty() ? "" : R"("registry":{"HKEY_LOCAL_MACHINE":{)" +
                                                                          machineKeys + "}},")
                                       << R"("storage":{)" << storageExtra << R"("adapters":[)" << list << "]}}";
        std::string error;
        testsupport::StopUnlessLoaded(plat::test::loadMachine((dir_ / "m.json").string(), &error), error);
    }

    // Runs the discovery on a fresh root; the children in the root's order.
    template <class Discovery>
    std::vector<DevicePtr> Discover()
    {
        Discovery discovery;
        const Core::OperationReturn result = discovery.visit(static_cast<Schema::ModRoot&>(*root_));
        EXPECT_TRUE(result.IsSuccess());
        std::vector<DevicePtr> children;
        for (auto it = root_->BeginChildren(); it != root_->EndChildren(); ++it) {
            children.push_back(*it);
        }
        return children;
    }

    DevicePtr root_ = (new Schema::ModRoot())->GetSharedThis();

private:
    std::filesystem::path dir_;
};

// The children of one type, in the tree's order.
inline std::vector<DevicePtr> ChildrenOfType(const DevicePtr& device, const std::string& type)
{
    std::vector<DevicePtr> found;
    for (auto it = device->BeginChildren(); it != device->EndChildren(); ++it) {
        if ((*it)->GetAttributeText(ATTR_NAME_TYPE) == type) {
            found.push_back(*it);
        }
    }
    return found;
}

// Each expected attribute by name: an empty value means the device has none.
using Attributes = std::map<std::string, std::string>;

inline void ExpectAttributes(const DevicePtr& device, const Attributes& expected)
{
    for (const auto& [name, value] : expected) {
        if (value.empty()) {
            EXPECT_FALSE(device->HasAttribute(name)) << name << " = " << device->GetAttributeText(name);
        } else {
            EXPECT_EQ(device->GetAttributeText(name), value) << name;
        }
    }
}

}  // namespace discoverytest
