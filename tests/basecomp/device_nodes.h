// Device nodes a test puts below the simulated machine's root.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "sim/devnodes.h"
#include "sim/topology.h"

namespace basecomptest {

struct TestDevice {
    std::string instanceId;
    std::vector<std::string> hardwareIds;
    std::optional<std::string> driverVersion;  // none: no installed driver
};

// The machine's device nodes become the root and these devices below it, in
// order; a device with a driver version runs the service "drv". False when
// two devices share an instance id.
inline bool useDevices(const std::vector<TestDevice>& devices) {
    auto tree = std::make_shared<sim::DevNodeTree>();
    for (const TestDevice& device : devices) {
        sim::DevNode node;
        node.instanceId = device.instanceId;
        node.hardwareIds = device.hardwareIds;
        if (device.driverVersion) {
            node.service = "drv";
            node.driverVersion = device.driverVersion;
        }
        if (!tree->add(sim::DevNodeTree::kRoot, node)) {
            return false;
        }
    }
    sim::storage()->setDevNodes(tree);
    return true;
}

} // namespace basecomptest
