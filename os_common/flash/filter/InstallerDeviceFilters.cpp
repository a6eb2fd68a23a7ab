/*
 * Implements the installer's option filters, each judging one device through its one-argument
 * test, where true refuses the device. The firmware filters share one test that turns the device's
 * and the image's version strings into version objects and leaves the refusing comparison to
 * versionMatches in each subclass.
 */
#include "os_common/flash/filter/InstallerDeviceFilters.h"

#include "os_common/flash/filter/DeviceVersion.h"

namespace Ostrel {

// cutSubtree is never written here, so it keeps whatever value the caller gave it.
bool Installer::DeviceFilter::test(hal::DeviceBase* device, bool&)
{
    return test(device);
}

std::string Installer::DeviceVendorFilter::toString() const
{
    return "Non-XQ devices require /force on command-line";
}

bool Installer::DeviceVendorFilter::test(hal::DeviceBase* device)
{
    return !device->isMakerBranded();
}

// Devices that are not the maker's are not refused here; DeviceVendorFilter is the filter that
// judges them.
bool Installer::DeviceFirmwareFilter::test(hal::DeviceBase* device)
{
    if (!device->isMakerBranded()) {
        return false;
    }
    // Both strings go through makeDeviceVersion with the same device, so the two versions compare
    // under one scheme.
    const std::string imageVersion = componentXml->getImageVersion(*device, imageDirectory);
    const std::string deviceVersion = device->getFirmwareVersion();
    return versionMatches(*makeDeviceVersion(*device, deviceVersion), *makeDeviceVersion(*device, imageVersion));
}

std::string Installer::DowngradeFilter::toString() const
{
    return "Device(s) have newer firmware versions and can only be updated with /force or /downgrade";
}

// A device version above the image version is refused; equal versions pass here and are
// RewriteFilter's case.
bool Installer::DowngradeFilter::versionMatches(const VersionBase& deviceVersion, const VersionBase& imageVersion) const
{
    return deviceVersion > imageVersion;
}

std::string Installer::RewriteFilter::toString() const
{
    return "Device(s) are up-to-date and can only be updated with /force or /rewrite";
}

bool Installer::RewriteFilter::versionMatches(const VersionBase& deviceVersion, const VersionBase& imageVersion) const
{
    return deviceVersion == imageVersion;
}

} // namespace Ostrel
