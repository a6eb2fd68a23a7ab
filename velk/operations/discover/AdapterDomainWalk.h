#pragma once
// The devices behind an array controller or host bus adapter (for a CSMI
// adapter, the walk of its SAS domain, which waits on every expander phy),
// found once per re-enumeration: the drive, tape-drive, enclosure,
// enclosure-processor, expander and external-controller discoveries of the
// same run, and their visits of each box and cage, all read the first
// answer read whole; after a failed or refused request the next asks again.
// Outside a re-enumeration every call asks again.

#include "velk/core/DeviceOperation.h"
#include "velk/system/PhysicalDeviceAddressMap.h"

class ConcreteSCSIDevice;

namespace Operations {

Core::SysMod::PhysicalDeviceAddressMap::DevicesByKind AdapterDomainWalk(const Core::DeviceOperation& operation,
                                                                         const ConcreteSCSIDevice& adapter);

}  // namespace Operations
