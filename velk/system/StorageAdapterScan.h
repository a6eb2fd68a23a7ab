#pragma once
// The scan of the machine's storage adapters through the configuration
// manager: one device address per adapter, handed out in four lists.

#include <string>

#include "velk/core/List.h"
#include "velk/system/DiscoveryCount.h"
#include "velk/system/StorageAdapterType.h"

namespace Core::SysMod {

// Appends to the four lists (RAID controllers, CSMI host bus adapters, NVMe
// devices, other adapters; none is cleared first) and answers how many
// addresses were appended in all; incomplete when a probe of an adapter's
// driver was not answered.
DiscoveryCount ScanStorageAdapters(Common::list<std::string>& raidControllers, Common::list<std::string>& csmiAdapters,
                                   Common::list<std::string>& nvmeDevices, Common::list<std::string>& otherAdapters,
                                   Interface::SysMod::Discovery::StorageAdapterDiscoveryPredicate& predicate);

}  // namespace Core::SysMod
