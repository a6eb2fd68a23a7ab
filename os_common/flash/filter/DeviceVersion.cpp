/*
 * Chooses the version parser for a device: branded Disk devices get XQDriveVersion, all others get
 * SimpleVersion.
 */
#include "os_common/flash/filter/DeviceVersion.h"

#include "os_common/hal/flashDevice.h"

std::unique_ptr<VersionBase> makeDeviceVersion(const hal::DeviceBase& device, const std::string& text)
{
    if (dynamic_cast<const hal::FlashDevice::Disk*>(&device) != nullptr && device.isMakerBranded()) {
        return std::make_unique<XQDriveVersion>(text);
    }
    return std::make_unique<SimpleVersion>(text);
}
