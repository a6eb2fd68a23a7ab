/*
 * Runs the physical-device walk behind one adapter at most once per re-enumeration. The walk is
 * keyed by the adapter's device address, so each adapter keeps its own answer.
 */
#include "velk/operations/discover/AdapterDomainWalk.h"

#include "velk/operations/discover/OncePerReenumeration.h"
#include "velk/system/ConcreteSCSIDevice.h"
#include "velk/system/DiscoveryEntryPoints.h"

namespace Operations {

using DevicesByKind = Core::SysMod::PhysicalDeviceAddressMap::DevicesByKind;

DevicesByKind AdapterDomainWalk(const Core::DeviceOperation& operation, const ConcreteSCSIDevice& adapter)
{
    const std::string address = adapter.GetDeviceAddress();
    return OncePerReenumeration<DevicesByKind>(operation, "adapter domain walk " + address, [&](DevicesByKind& walked) {
        // The result of DiscoverPhysicalDevices decides whether the walked map is kept for later
        // calls in the same run.
        return Core::SysMod::DiscoverPhysicalDevices(address, walked);
    });
}

}  // namespace Operations
