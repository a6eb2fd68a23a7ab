/*
 * Reads the system's disk list for each adapter at most once per re-enumeration. The cache key
 * includes the adapter address, so each adapter keeps its own list.
 */
#include "velk/operations/discover/AdapterDisks.h"

#include "velk/operations/discover/OncePerReenumeration.h"
#include "velk/system/AdapterDiskList.h"

namespace Operations {

Common::list<std::string> AdapterDisks(const Core::DeviceOperation& operation, const std::string& adapterAddress)
{
    return OncePerReenumeration<Common::list<std::string>>(
        operation, "adapter disks " + adapterAddress, [&](Common::list<std::string>& disks) {
            Core::SysMod::AdapterDiskList listed(adapterAddress);
            disks = listed.disks;
            // The listing's completeness flag decides whether this answer is kept or the disks are
            // listed again on the next call.
            return listed.complete;
        });
}

}  // namespace Operations
