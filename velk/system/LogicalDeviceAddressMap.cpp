/*
 * Holds one controller's external devices and logical drives. They come either from running
 * discovery at construction or from an earlier result. find falls back to one per-drive controller
 * lookup for a number the map lacks.
 */
#include "velk/system/LogicalDeviceAddressMap.h"

#include "velk/system/ConcreteSCSIDevice.h"
#include "velk/system/DiscoveryEntryPoints.h"

namespace Core::SysMod {

LogicalDeviceAddressMap::LogicalDeviceAddressMap(const ConcreteSCSIDevice& controller)
    : externalDevices_(), logicalDrives_(), controllerAddress_(controller.GetDeviceAddress())
{
    DiscoverLogicalDevices(controllerAddress_, externalDevices_, logicalDrives_);
}

LogicalDeviceAddressMap::LogicalDeviceAddressMap(const ConcreteSCSIDevice& controller, const Found& found)
    : externalDevices_(found.externalDevices),
      logicalDrives_(found.logicalDrives),
      controllerAddress_(controller.GetDeviceAddress())
{
}

LogicalDeviceAddressMap::iterator LogicalDeviceAddressMap::find(unsigned short number)
{
    const iterator found = logicalDrives_.lookup(number);
    if (found != logicalDrives_.end()) {
        return found;
    }
    // A miss triggers one more lookup through controller commands, which may add the drive to
    // logicalDrives_. The second lookup gives end() when it is still absent.
    AddBMICLogicalDrive(controllerAddress_, number, logicalDrives_);
    return logicalDrives_.lookup(number);
}

}  // namespace Core::SysMod
