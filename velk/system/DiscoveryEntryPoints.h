#pragma once
// The discovery entry points of the system layer. While the command cache is
// on, the adapter scan's lists are kept for the process and the discoveries
// behind a controller in the adapter's cache entry, each once it was read
// whole; callers get copies.

#include <string>

#include "velk/core/List.h"
#include "velk/core/Map.h"
#include "velk/system/StorageAdapterType.h"

namespace Core::SysMod {

// The adapter scan into the four lists (appended to). With the cache on, the
// first complete scan's lists are kept and each of its RAID controllers gets
// a cache entry; later calls get copies and their predicate is not asked.
void DiscoverStorageAdapters(Common::list<std::string>& raidControllers, Common::list<std::string>& csmiAdapters,
                             Common::list<std::string>& nvmeDevices, Common::list<std::string>& otherAdapters,
                             Interface::SysMod::Discovery::StorageAdapterDiscoveryPredicate& predicate);
// Each of the three below answers whether its result was read whole (or
// taken from the cache); one that a failed, refused or short-answered
// request cut short is not kept.
// The disks of an adapter.
bool DiscoverAdapterDisks(const std::string& adapterAddress, Common::list<std::string>& disks);
// The physical devices behind a controller or CSMI adapter, by kind code.
bool DiscoverPhysicalDevices(const std::string& controllerAddress,
                             Common::map<unsigned short, Common::list<std::string>>& devicesByKind);
// A controller's external logical devices and its logical drives by number.
bool DiscoverLogicalDevices(const std::string& controllerAddress, Common::list<std::string>& externalDevices,
                            Common::map<unsigned short, std::string>& logicalDrives);
// Adds the "BMIC:" address of a logical drive the map has no address for.
void AddBMICLogicalDrive(const std::string& controllerAddress, unsigned short number,
                         Common::map<unsigned short, std::string>& logicalDrives);
// Appends the placeholder address of a device number behind an array
// controller; false, nothing appended, for any other address.
bool DiscoverControllerPhysicalDevice(const std::string& controllerAddress, unsigned short number,
                                      Common::list<std::string>& addresses);

}  // namespace Core::SysMod
