#pragma once

#include <string>
#include <utility>
#include <vector>

#include "os_common/generic/FirmwareVersion.h"
#include "os_common/hal/deviceBase.h"
#include "os_common/xml/XmlHandlerBase.h"

namespace hal {
class FlashDeviceBase;
}

namespace Ostrel {

class ComponentXmlHandler;

// Builds the discovery document: the package (type, alternative name,
// version) and, per device it is given, what an update would bring and how.
// A host may edit the document and hand it back as a selection file.
class DiscoveryXmlHandler : public Xml::XmlHandlerBase {
public:
    class ComponentXmlHandlerMissingTagException : public RuntimeExceptionBase {
    public:
        ComponentXmlHandlerMissingTagException(std::string file, int32_t line)
            : RuntimeExceptionBase("A required tag in the component XML is missing", std::move(file), line)
        {
        }
    };
    class InvalidNullDeviceException : public RuntimeExceptionBase {
    public:
        explicit InvalidNullDeviceException(std::string file)
            : RuntimeExceptionBase("Invalid NULL pointer to device", std::move(file), 247)
        {
        }
    };
    class NullHwInterfaceException : public RuntimeExceptionBase {
    public:
        explicit NullHwInterfaceException(std::string file)
            : RuntimeExceptionBase("Unexpected device with unregistered HW interface", std::move(file), 249)
        {
        }
    };
    class InvalidFirmwareDirectoryException : public RuntimeExceptionBase {
    public:
        explicit InvalidFirmwareDirectoryException(std::string file)
            : RuntimeExceptionBase("Unexpected device with unregistered HW interface", std::move(file), 265)
        {
        }
    };
    // Carries the text of the failure it wraps, without a location.
    class FailedToGenerateXmlException : public RuntimeExceptionBase {
    public:
        explicit FailedToGenerateXmlException(const std::exception& caught) : RuntimeExceptionBase(caught) {}
    };

    // Throws ComponentXmlHandlerMissingTagException when the component's
    // type, alternative name ("en") or version is empty.
    explicit DiscoveryXmlHandler(ComponentXmlHandler& component);
    ~DiscoveryXmlHandler() override;

    // True when every known device is set to immediate flashing.
    virtual bool isAllImmediate() const;
    virtual void writeHeader();
    virtual void writeUserOptions();
    virtual void writeDevices();
    virtual void writeDevice(Xml::XmlHandlerElement* devices, hal::DeviceBase& device);
    virtual void writeControllerVersions(Xml::XmlHandlerElement* item, hal::FlashDeviceBase& device);
    virtual void writeSepVersions(Xml::XmlHandlerElement* item, hal::FlashDeviceBase& device);
    virtual void writeDriveVersions(Xml::XmlHandlerElement* item, hal::FlashDeviceBase& device);
    virtual void writeVersions(Xml::XmlHandlerElement* item, hal::DeviceBase& device);
    // Builds the document anew; any failure is rethrown as
    // FailedToGenerateXmlException.
    virtual void generate();
    virtual void addUserOption(const std::string& name, const std::string& value);
    virtual void addDevice(hal::DeviceBase* device);
    virtual void addDevices(const hal::DeviceSet& devices);
    virtual void addFirmwareDirectory(const std::string& path);
    virtual void addFirmwareDirectories(const std::vector<std::string>& paths);

private:
    void writeHostVersions(Xml::XmlHandlerElement* item, hal::FlashDeviceBase& device);
    std::string packageVersion(const hal::DeviceBase& device);

    hal::DeviceSet knownDevices;
    std::vector<std::string> firmwareDirectories_;
    ComponentXmlHandler& component_;
    std::vector<std::pair<std::string, std::string>> userOptions_;
};

// "upgrade" when the device's version is lower than the package's,
// "downgrade" when higher, "rewrite" when equal.
std::string actionFor(const VersionBase& device, const VersionBase& package);
// The product identifier without a leading "XQ " vendor word and the spaces
// after it.
std::string stripVendorPrefix(const std::string& productId);
// The third ":"-separated field of the component type text, when it has at
// least three; otherwise the whole text.
std::string componentTypeField(const std::string& type);

} // namespace Ostrel
