#include "velk/system/AdapterDiskList.h"

#include "velk/system/DiscoveryEntryPoints.h"

namespace Core::SysMod {

AdapterDiskList::AdapterDiskList(const std::string& adapterAddress) : disks()
{
    DiscoverAdapterDisks(adapterAddress, disks);
}

}  // namespace Core::SysMod
