#pragma once

#include <string>

#include "os_common/flash/filter/FilterInterface.h"
#include "os_common/generic/FirmwareVersion.h"
#include "os_common/installer/Installer.h"

namespace Ostrel {

// The installer's option filters judge one device at a time against the
// component description: the two-argument test forwards to the one-argument
// test and never cuts a subtree.
class Installer::DeviceFilter : public FilterInterface {
public:
    explicit DeviceFilter(ComponentXmlHandler* componentXml) : componentXml(componentXml) {}

    bool test(hal::DeviceBase* device) override = 0;
    bool test(hal::DeviceBase* device, bool& cutSubtree) override;

protected:
    ComponentXmlHandler* componentXml;
};

// Refuses every device that is not the maker's (a SAS drive of another vendor,
// or a device without interface).
class Installer::DeviceVendorFilter : public Installer::DeviceFilter {
public:
    using DeviceFilter::DeviceFilter;

    std::string toString() const override;
    using DeviceFilter::test;
    bool test(hal::DeviceBase* device) override;
};

// Compares a maker's device's firmware with its image in the image directory;
// other devices pass.
class Installer::DeviceFirmwareFilter : public Installer::DeviceFilter {
public:
    DeviceFirmwareFilter(ComponentXmlHandler* componentXml, std::string imageDirectory)
        : DeviceFilter(componentXml), imageDirectory(std::move(imageDirectory))
    {
    }

    using DeviceFilter::test;
    bool test(hal::DeviceBase* device) override;
    // Whether the device's version is refused against the image's.
    virtual bool versionMatches(const VersionBase& deviceVersion, const VersionBase& imageVersion) const = 0;

protected:
    std::string imageDirectory;
};

// Refuses devices whose firmware is newer than the image.
class Installer::DowngradeFilter : public Installer::DeviceFirmwareFilter {
public:
    using DeviceFirmwareFilter::DeviceFirmwareFilter;

    std::string toString() const override;
    bool versionMatches(const VersionBase& deviceVersion, const VersionBase& imageVersion) const override;
};

// Refuses devices whose firmware equals the image.
class Installer::RewriteFilter : public Installer::DeviceFirmwareFilter {
public:
    using DeviceFirmwareFilter::DeviceFirmwareFilter;

    std::string toString() const override;
    bool versionMatches(const VersionBase& deviceVersion, const VersionBase& imageVersion) const override;
};

} // namespace Ostrel
