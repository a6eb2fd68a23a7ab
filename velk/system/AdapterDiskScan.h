#pragma once
// The disks Windows shows below an adapter, directly or behind an IDE channel.

#include <string>

#include "velk/core/List.h"
#include "velk/system/DiscoveryCount.h"

namespace Core::SysMod {

// Clears the list, fills it with one disk address per disk of the adapter
// and answers the number of disks; incomplete when a disk was not read
// whole. Empties the volume mount-point cache.
DiscoveryCount ScanAdapterDisks(const std::string& adapterAddress, Common::list<std::string>& disks);

// Whether the IDE channel of that device id is the one a location text
// ("Channel n") names: n equals the id's part after its last '&'.
bool MatchesIdeChannel(const std::string& channelLocation, const std::string& channelDeviceId);

}  // namespace Core::SysMod
