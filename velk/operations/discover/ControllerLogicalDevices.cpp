/*
 * Runs the controller's logical-device discovery through OncePerReenumeration, keyed by the
 * controller's device address, so the external devices and logical drives it finds are shared by
 * every caller within one re-enumeration.
 */
#include "velk/operations/discover/ControllerLogicalDevices.h"

#include "velk/operations/discover/OncePerReenumeration.h"
#include "velk/system/ConcreteSCSIDevice.h"
#include "velk/system/DiscoveryEntryPoints.h"

namespace Operations {

using Found = Core::SysMod::LogicalDeviceAddressMap::Found;

Found ControllerLogicalDevices(const Core::DeviceOperation& operation, const ConcreteSCSIDevice& controller)
{
    const std::string address = controller.GetDeviceAddress();
    // The key text carries the address, so each controller keeps its own answer and two
    // controllers never share one.
    return OncePerReenumeration<Found>(operation, "controller logical devices " + address, [&](Found& found) {
        return Core::SysMod::DiscoverLogicalDevices(address, found.externalDevices, found.logicalDrives);
    });
}

}  // namespace Operations
