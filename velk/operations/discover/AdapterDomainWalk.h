#pragma once
// The devices behind a host bus adapter (for a CSMI adapter, the walk of its
// SAS domain, which waits on every expander phy), found once per
// re-enumeration: the enclosure discovery and the drive discovery of the
// same run both read the first walk. Outside a re-enumeration every call
// walks again.

#include "velk/core/DeviceOperation.h"
#include "velk/system/PhysicalDeviceAddressMap.h"

class ConcreteSCSIDevice;

namespace Operations {

Core::SysMod::PhysicalDeviceAddressMap::DevicesByKind AdapterDomainWalk(const Core::DeviceOperation& operation,
                                                                         const ConcreteSCSIDevice& adapter);

}  // namespace Operations
