#pragma once
// One disk that Windows shows below an adapter, named by a device address:
// its disk number, access path, bus type, model, serial number and unique
// identifier.

#include "velk/core/List.h"
#include "velk/system/DiscoveryCount.h"
#include "velk/system/DiskInterfaces.h"

#include <string>

namespace Core::SysMod {

// Appends the address of the disk with that device-instance id and answers
// 1; appends nothing and answers 0 when the device is no disk (no disk
// interface among those listed, no device number or no device property
// reply, or one cut short). Incomplete when a disk's node does not open or a
// request to it fails or returns less than its reply gives, its identifier's
// included. No identifier, serial number or model is read from a reply cut
// short: an identifier list cut short gives way to the device
// identification page, as one that fails, and a page cut short names none.
DiscoveryCount DescribeDisk(const std::string& deviceId, const DiskInterfaces& interfaces,
                            Common::list<std::string>& disks);

}  // namespace Core::SysMod
