/*
 * Discovers an adapter's disks once, at construction, and records whether that discovery reported
 * itself complete.
 */
#include "velk/system/AdapterDiskList.h"

#include "velk/system/DiscoveryEntryPoints.h"

namespace Core::SysMod {

AdapterDiskList::AdapterDiskList(const std::string& adapterAddress) : disks(), complete(false)
{
    complete = DiscoverAdapterDisks(adapterAddress, disks);
}

}  // namespace Core::SysMod
