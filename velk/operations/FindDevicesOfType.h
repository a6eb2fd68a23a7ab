#pragma once
// The devices of one type in a subtree, and the split-mirror partner of a
// logical drive.

#include <string>

#include "velk/core/AttributeValue.h"
#include "velk/core/DeviceFinder.h"
#include "velk/core/SharedPtr.h"

namespace Core {
class Device;
}

namespace Operations {

// Every present device from the start device down (the start device first,
// then its children depth-first in child-list order) whose attribute of that
// name has that text.
Core::DeviceFinder::DeviceList FindDevicesOfType(Common::shared_ptr<Core::Device> start, const std::string& name,
                                                 const Core::AttributeValue& value);

// The logical drives, or the arrays, at or below the start device.
Core::DeviceFinder::DeviceList FindLogicalDrives(Common::shared_ptr<Core::Device> start);
Core::DeviceFinder::DeviceList FindArrays(Common::shared_ptr<Core::Device> start);

// The logical drive below the same controller whose signature is this
// drive's other signature; empty when the drive lacks either signature or
// no such drive is found.
Common::shared_ptr<Core::Device> FindLogicalDriveBySignatureOther(Common::shared_ptr<Core::Device> logicalDrive);

}  // namespace Operations
