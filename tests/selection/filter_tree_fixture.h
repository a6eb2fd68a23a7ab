#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "os_common/hal/flashDevice.h"
#include "os_common/installer/DiscoveryRoot.h"
#include "support/storage_api_double.h"

namespace selectiontest {

// The ids of a device set, in set order.
inline std::vector<std::string> idsOf(const hal::DeviceSet& devices)
{
    std::vector<std::string> ids;
    for (const hal::DeviceBase* device : devices) {
        ids.push_back(device->getId());
    }
    return ids;
}

// A machine described through the scripted storage interface and mirrored
// into a device tree under a root without interface, as discovery builds it.
class FilterTree : public testing::Test {
protected:
    void controller(const std::string& id, const std::string& parent = "")
    {
        api.add(id, parent, api.CtrlAttrNameType);
        api.set(id, api.CtrlAttrMarketName, "Array Ctrl " + id);
    }

    void hba(const std::string& id)
    {
        api.add(id, "", api.HbaAttrNameType);
    }

    void sep(const std::string& id, const std::string& parent, const std::string& product)
    {
        api.add(id, parent, api.SEPAttrNameType);
        api.set(id, api.SEPAttrProduct, product);
    }

    // A drive of the maker (vendor value) or of another vendor.
    void drive(const std::string& id, const std::string& parent, const std::string& interface,
               const std::string& firmware = "1.00", bool maker = true)
    {
        api.add(id, parent, api.PhysicalDriveAttrNameType);
        api.set(id, api.PhysicalDriveAttrInterface, interface);
        api.set(id, api.PhysicalDriveAttrVendor, maker ? api.PhysicalDriveAttrVendorValueXQ : "SEAGATE");
        api.set(id, api.PhysicalDriveAttrFirmware, firmware);
    }

    void build() { Ostrel::buildDeviceTree(discovery, &api); }

    hal::DeviceBase* root() { return &discovery.rootDevice; }

    // The node of a device id anywhere in the tree.
    hal::DeviceBase* node(const std::string& id)
    {
        hal::DeviceSet all;
        discovery.rootDevice.collectSubtree(all);
        for (hal::DeviceBase* device : all) {
            if (device->getId() == id) {
                return device;
            }
        }
        ADD_FAILURE() << "no device " << id;
        return nullptr;
    }

    hal::DeviceSet setOf(const std::vector<std::string>& ids)
    {
        hal::DeviceSet devices;
        for (const std::string& id : ids) {
            devices.insert(node(id));
        }
        return devices;
    }

    haltest::StorageApiDouble api;
    Ostrel::DiscoveryRoot discovery;
};

} // namespace selectiontest
