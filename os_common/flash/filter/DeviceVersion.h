#pragma once

#include <memory>
#include <string>

#include "os_common/generic/FirmwareVersion.h"
#include "os_common/hal/deviceBase.h"

// A firmware version text of the device read by the device's rules: the
// maker's drives number their revisions as drive versions, every other
// device as simple versions.
std::unique_ptr<VersionBase> makeDeviceVersion(const hal::DeviceBase& device, const std::string& text);
