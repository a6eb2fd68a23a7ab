// Removing a legacy driver's root device: the device node and its registry
// key leave the machine; a missing service name, setup class or device, or
// a class the device does not belong to, removes nothing.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Source/basecomp/RegistryKey.h"
#include "Source/basecomp/ServiceControl.h"
#include "component_fixture.h"
#include "platform/error.h"
#include "platform/setup_device_removal.h"
#include "sim/devnodes.h"
#include "sim/topology.h"

namespace {

// Instance id of the root device that the fixture adds with service kesdrv; the tests reach it
// through CServiceControl by that service name and a setup class.
const char* const kLegacyDevice = "ROOT\\LEGACY_KESDRV\\0000";
// The device's key under Enum\\Root. SetUp gives it a Control subkey, so removing it means
// deleting a key that has children, while its parent LEGACY_KESDRV key is expected to stay.
const WCHAR* const kLegacyKey = u"SYSTEM\\CurrentControlSet\\Enum\\Root\\LEGACY_KESDRV\\0000";

class LegacyDeviceRemoval : public basecomptest::ComponentMachine {
protected:
    // Below the root: a controller, the legacy device with a child node, and
    // a disk; the legacy device's registry key with a subkey.
    void SetUp() override {
        ComponentMachine::SetUp();
        auto tree = std::make_shared<sim::DevNodeTree>();
        size_t legacy = 0;
        ASSERT_TRUE(tree->add(sim::DevNodeTree::kRoot, node("PCI\\VEN_E0A1&DEV_0C10\\3&1", "xqcisss3")));
        // add returns the new node's index through legacy, so the next node can be placed below
        // it; that child shares the service, and the first test expects it to go along with its
        // parent.
        ASSERT_TRUE(tree->add(sim::DevNodeTree::kRoot, node(kLegacyDevice, "kesdrv"), &legacy));
        ASSERT_TRUE(tree->add(legacy, node("SW\\KESDRV\\1", "kesdrv")));
        ASSERT_TRUE(tree->add(sim::DevNodeTree::kRoot, node("SCSI\\DISK\\4&0", "disk")));
        sim::storage()->setDevNodes(tree);
        // One write creates both the instance key and its Control subkey; asserting the 1 keeps a
        // failed write from passing later as an already missing key.
        ASSERT_EQ(CRegistryKey((std::u16string(kLegacyKey) + u"\\Control").c_str()).WriteDword(u"ActiveService", 1), 1);
    }
    static sim::DevNode node(const char* instanceId, const char* service) {
        sim::DevNode made;
        made.instanceId = instanceId;
        made.service = service;
        return made;
    }
    // The instance ids of the machine's device nodes in tree order, root left out.
    static std::vector<std::string> present() {
        const auto tree = sim::storage()->devNodes();
        std::vector<std::string> ids;
        // Index 0 is the root. With the SetUp tree this yields the controller, the legacy device,
        // its child, then the disk.
        for (size_t at = 1; at < tree->size(); ++at) {
            ids.push_back(tree->node(at).instanceId);
        }
        return ids;
    }
};

TEST_F(LegacyDeviceRemoval, RemovesTheDeviceNodeAndItsRegistryKey) {
    CServiceControl service(u"kesdrv");
    ASSERT_EQ(service.LegacyDeviceKeyExists(), 1);
    // The class name is given in lower case and still selects the device; 1 means a device was
    // removed.
    EXPECT_EQ(service.RemoveLegacyDevice(u"legacydriver"), 1);
    EXPECT_EQ(present(), (std::vector<std::string>{"PCI\\VEN_E0A1&DEV_0C10\\3&1", "SCSI\\DISK\\4&0"}));
    EXPECT_EQ(service.LegacyDeviceKeyExists(), 0);
    // Only the 0000 key is deleted; its parent stays.
    EXPECT_EQ(CRegistryKey(u"SYSTEM\\CurrentControlSet\\Enum\\Root\\LEGACY_KESDRV").Exists(), 1);
    EXPECT_EQ(service.RemoveLegacyDevice(u"LegacyDriver"), 0);  // gone already
}

TEST_F(LegacyDeviceRemoval, NothingIsRemovedWithoutAMatchingDevice) {
    struct Case {
        const char* what;
        const WCHAR* service;
        const WCHAR* setupClass;
    };
    // Each case must leave all four nodes: no service, an empty class, an unknown class, a known
    // class the device is not in, and a service with no root legacy device.
    const Case cases[] = {
        {"no service name", nullptr, u"LegacyDriver"},
        {"no class name", u"kesdrv", u""},
        {"a class no one has", u"kesdrv", u"NoSuchClass"},
        {"the device is not of that class", u"kesdrv", u"SCSIAdapter"},
        {"the service has no legacy device", u"otherdrv", u"LegacyDriver"},
    };
    const std::vector<std::string> before = present();
    for (const Case& c : cases) {
        CServiceControl service(c.service);
        EXPECT_EQ(service.RemoveLegacyDevice(c.setupClass), 0) << c.what;
        EXPECT_EQ(present(), before) << c.what;
    }
    // The legacy key also survives every failed case.
    EXPECT_EQ(CServiceControl(u"kesdrv").LegacyDeviceKeyExists(), 1);
}

TEST_F(LegacyDeviceRemoval, OpenedDeviceIsDescribedAndARemovedOneFailsLater) {
    HDEVINFO set = SetupDiCreateDeviceInfoList(&GUID_DEVCLASS_LEGACYDRIVER, nullptr);
    ASSERT_NE(set, INVALID_HANDLE_VALUE);
    SP_DEVINFO_DATA device = {};
    device.cbSize = sizeof device;
    // The open refuses this flag value with ERROR_INVALID_FLAGS and leaves the set usable for the
    // next open.
    EXPECT_FALSE(SetupDiOpenDeviceInfoW(set, u"root\\legacy_kesdrv\\0000", nullptr, 0x100, &device));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_FLAGS);
    // The lower-case instance id still finds the device, and the returned data carries its class.
    ASSERT_TRUE(SetupDiOpenDeviceInfoW(set, u"root\\legacy_kesdrv\\0000", nullptr, DIOD_INHERIT_CLASSDRVS, &device));
    EXPECT_TRUE(device.ClassGuid == GUID_DEVCLASS_LEGACYDRIVER);
    ASSERT_TRUE(SetupDiRemoveDevice(set, &device));
    // Removing the same device data a second time fails with ERROR_NO_SUCH_DEVINST.
    EXPECT_FALSE(SetupDiRemoveDevice(set, &device));
    EXPECT_EQ(GetLastError(), ERROR_NO_SUCH_DEVINST);
    EXPECT_TRUE(SetupDiDestroyDeviceInfoList(set));

    GUID classes[1] = {};
    // Preset to 7 so the unknown-class call can be seen to succeed and write 0.
    DWORD found = 7;
    EXPECT_TRUE(SetupDiClassGuidsFromNameW(u"NoSuchClass", classes, 1, &found));
    EXPECT_EQ(found, 0u);
    EXPECT_TRUE(SetupDiClassGuidsFromNameW(u"DISKDRIVE", classes, 1, &found));
    EXPECT_EQ(found, 1u);
    EXPECT_TRUE(classes[0] == GUID_DEVCLASS_DISKDRIVE);
}

} // namespace
