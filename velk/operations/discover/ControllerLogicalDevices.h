#pragma once
// A controller's logical devices, found once per re-enumeration: the array,
// logical-drive and remote-volume discoveries of the same run, and the
// logical-drive discovery's visit of each array, all start from the first
// answer read whole; after a failed or refused report the next asks again.
// Outside a re-enumeration every call asks again.

#include "velk/core/DeviceOperation.h"
#include "velk/system/LogicalDeviceAddressMap.h"

class ConcreteSCSIDevice;

namespace Operations {

Core::SysMod::LogicalDeviceAddressMap::Found ControllerLogicalDevices(const Core::DeviceOperation& operation,
                                                                      const ConcreteSCSIDevice& controller);

}  // namespace Operations
