#pragma once
// Devices found upward from a device: the device itself first, then its
// ancestors toward the root, stale devices skipped.

#include <string>

#include "velk/core/AttributeValue.h"
#include "velk/core/DeviceFinder.h"
#include "velk/core/SharedPtr.h"

namespace Operations {

// Every device from the start upward whose attribute of that name has that text.
Core::DeviceFinder::DeviceList FindDevicesUpward(Common::shared_ptr<Core::Device> start, const std::string& name,
                                                 const Core::AttributeValue& value);

// The arrays at or above the device, nearest first.
Core::DeviceFinder::DeviceList FindParentArrays(Common::shared_ptr<Core::Device> start);

}  // namespace Operations
