#pragma once
// One disk that Windows shows below an adapter, named by a device address:
// its disk number, access path, bus type, model, serial number and unique
// identifier.

#include "velk/core/List.h"

#include <cstdint>
#include <string>

namespace Core::SysMod {

// Appends the address of the disk with that device-instance id and returns
// 1; appends nothing and returns 0 when the device is no disk (no disk
// interface, no device number or no device property reply).
uint32_t DescribeDisk(const std::string& deviceId, Common::list<std::string>& disks);

// The path of the first present disk interface whose device-instance id
// equals the given one, ignoring case.
bool FindDiskInterfacePath(const std::string& deviceId, std::string& path);

}  // namespace Core::SysMod
