#pragma once
// The disks Windows shows below an adapter, directly or behind an IDE channel.

#include <cstdint>
#include <string>

#include "velk/core/List.h"

namespace Core::SysMod {

// Clears the list, fills it with one disk address per disk of the adapter
// and returns the number of disks. Empties the volume mount-point cache.
uint32_t ScanAdapterDisks(const std::string& adapterAddress, Common::list<std::string>& disks);

}  // namespace Core::SysMod
