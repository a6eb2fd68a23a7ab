#pragma once
// One disk that Windows shows below an adapter, named by a device address:
// its disk number, access path, bus type, model, serial number and unique
// identifier.

#include "velk/core/List.h"
#include "velk/system/DiskInterfaces.h"

#include <cstdint>
#include <string>

namespace Core::SysMod {

// Appends the address of the disk with that device-instance id and returns
// 1; appends nothing and returns 0 when the device is no disk (no disk
// interface among those listed, no device number or no device property
// reply).
uint32_t DescribeDisk(const std::string& deviceId, const DiskInterfaces& interfaces, Common::list<std::string>& disks);

}  // namespace Core::SysMod
