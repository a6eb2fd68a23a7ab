#pragma once

#include <string>

#include "os_common/hal/deviceBase.h"

namespace Ostrel {

// The device-list block of the installer's reports: the header, one
// " * " line per device with its display name, then "Reason:" and the reason;
// empty for an empty set.
std::string formatDeviceBlock(const hal::DeviceSet& devices, const std::string& header, const std::string& reason);

} // namespace Ostrel
