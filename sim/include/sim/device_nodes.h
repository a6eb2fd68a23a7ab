// The "\\.\NAME" objects of the simulated machine (device nodes, volumes):
// CreateFileW on such a name opens the registered device.
#pragma once

#include <memory>
#include <string>

#include "sim/device.h"

namespace sim {

// NAME without the "\\.\" prefix; matched ignoring case.
void registerDeviceNode(const std::string& name, std::shared_ptr<Device> device);
std::shared_ptr<Device> findDeviceNode(const std::string& name);
void clearDeviceNodes();

} // namespace sim
