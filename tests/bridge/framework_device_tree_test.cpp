// The component's device tree of the whole example machine, built by the
// device-tree builder over the attribute cache and the bridge: which nodes
// are controllers and host bus adapters, and how many drives and enclosure
// processors each of them serves.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "cache_machine.h"
#include "os_common/hal/deviceTreeBuilder.h"
#include "os_common/hal/flashDevice.h"

namespace {

// One controller or host bus adapter of the tree: its id, its device type
// code and the drives and enclosure processors it serves.
struct Host {
    std::string id;
    int32_t type;
    int disks;
    int seps;

    bool operator==(const Host&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Host& host)
{
    return out << "{" << host.id << ", " << host.type << ", " << host.disks << " disks, " << host.seps << " seps}";
}

// ctrl0, pqi0, sis0, ahci0, the IDE channel, hba0 (CSMI), the generic
// adapter without a subsystem id (its disk hidden), sas0 and nvme0.
const std::vector<Host> kHosts = {
    {"AC:1500659906", hal::DeviceTypeArrayController, 4, 1},
    {"AC:2777204887", hal::DeviceTypeArrayController, 1, 0},
    {"AC:2993686580", hal::DeviceTypeArrayController, 9, 1},
    {"AC:844475403", hal::DeviceTypeArrayController, 1, 0},
    {"HBA:1153591744", hal::DeviceTypeGenericHba, 2, 0},
    {"HBA:2397168251:Channel 1", hal::DeviceTypeGenericHba, 1, 0},
    {"HBA:2405799005", hal::DeviceTypeCsmiHba, 4, 1},
    {"HBA:2427930891", hal::DeviceTypeGenericHba, 0, 0},
    {"HBA:3690089743", hal::DeviceTypeGenericHba, 2, 0},
    {"HBA:774406780", hal::DeviceTypeNvmeHba, 1, 0},
};

class FrameworkDeviceTree : public bridgetest::CacheMachine {
protected:
    void TearDown() override
    {
        root_.deleteTree();
        CacheMachine::TearDown();
    }

    // The hosts of the tree with what they serve, in id order.
    std::vector<Host> hosts() const
    {
        hal::DeviceSet nodes;
        root_.collectSubtree(nodes);
        std::map<std::string, Host> found;
        for (hal::DeviceBase* node : nodes) {
            if (node->isHostType()) {
                EXPECT_NE(dynamic_cast<hal::FlashDevice::Ctrl*>(node), nullptr) << node->getId();
                EXPECT_EQ(node->host, node) << node->getId();
                found.emplace(node->getId(), Host{node->getId(), node->getDeviceType(), 0, 0});
            }
        }
        for (hal::DeviceBase* node : nodes) {
            const bool disk = dynamic_cast<hal::FlashDevice::Disk*>(node) != nullptr;
            const bool sep = dynamic_cast<hal::FlashDevice::SEP*>(node) != nullptr;
            if (!disk && !sep) continue;
            EXPECT_NE(node->host, nullptr) << node->getId();
            if (node->host == nullptr) continue;
            Host& host = found.at(node->host->getId());
            (disk ? host.disks : host.seps) += 1;
        }
        std::vector<Host> list;
        for (const auto& entry : found) {
            list.push_back(entry.second);
        }
        return list;
    }

    hal::FlashDeviceBase root_{"", nullptr};
};

TEST_F(FrameworkDeviceTree, EveryHostOfTheExampleMachineWithTheDevicesItServes)
{
    hal::DeviceTreeBuilder<hal::FlashDevice> builder(cache_);
    builder.build(&root_);
    EXPECT_EQ(hosts(), kHosts);

    // A second build finds the same tree.
    builder.build(&root_);
    EXPECT_EQ(hosts(), kHosts);
}

}  // namespace
