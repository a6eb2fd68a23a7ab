#pragma once

#include <string>
#include <utility>
#include <vector>

#include "os_common/hal/deviceBase.h"
#include "os_common/xml/XmlHandlerBase.h"

namespace Ostrel {

// The selection file given with 'u': names the devices to flash by id and,
// per device, whether to skip it and whether its update is immediate or
// deferred; may carry user options.
class SelectionXmlHandler : public Xml::XmlHandlerBase {
public:
    class MissingSelectionDeviceException : public RuntimeExceptionBase {
    public:
        explicit MissingSelectionDeviceException(std::string file)
            : RuntimeExceptionBase("Error: selected device was not found", std::move(file), 112)
        {
        }
    };
    class InvalidNullDeviceException : public RuntimeExceptionBase {
    public:
        explicit InvalidNullDeviceException(std::string file)
            : RuntimeExceptionBase("Invalid NULL pointer to device", std::move(file), 122)
        {
        }
    };
    class NullHwInterfaceException : public RuntimeExceptionBase {
    public:
        explicit NullHwInterfaceException(std::string file)
            : RuntimeExceptionBase("Unexpected device with unregistered HW interface", std::move(file), 124)
        {
        }
    };

    using UserOption = std::pair<std::string, std::string>;

    SelectionXmlHandler() = default;
    ~SelectionXmlHandler() override;

    // The base's load or parse, then validate and readUserOptions.
    void load(FileManager::FileInterface& file) override;
    void parse(const std::string& text) override;

    // Throws Xml::XmlHandlerBase::InvalidOrMissingTagException for a missing
    // device list, takes-effect value, device id or action, or a takes-effect
    // word other than "deferred" or "immediate".
    virtual void validate() const;
    // Adds every device the file selects to the set, setting its flash kind;
    // MissingSelectionDeviceException for a selected id that no known device
    // has, exactly or as the one device whose id reads back from a written
    // document as that id (Xml::readBackText).
    virtual void select(hal::DeviceSet& selected);
    // A device the file may name; null and interface-less devices throw.
    virtual void addDevice(hal::DeviceBase* device);
    virtual void addDevices(hal::DeviceSet devices);

    const std::vector<UserOption>& userOptions() const { return userOptions_; }

protected:
    void readUserOptions();

private:
    hal::DeviceSet knownDevices;
    std::vector<UserOption> userOptions_;
};

} // namespace Ostrel
