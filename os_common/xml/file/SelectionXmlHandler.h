#pragma once

#include <map>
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
    // word other than "deferred" or "immediate". A device's id is the
    // attribute the file names "id", not one whose name only the tree's
    // narrowed form reads as "id".
    virtual void validate() const;
    // Adds every device the file selects to the set, setting its flash kind.
    // An entry's id, as the file holds it, names the known device that has
    // it, exactly or as the form a discovery file writes it in
    // (Xml::writableText). MissingSelectionDeviceException, naming the id as
    // the file holds it, for a selected entry that names no device, or whose
    // id could be more than one device's: two known devices have it, or it
    // holds a replaced character ('?') and another entry holds it too.
    virtual void select(hal::DeviceSet& selected);
    // A device the file may name; null and interface-less devices throw.
    virtual void addDevice(hal::DeviceBase* device);
    virtual void addDevices(hal::DeviceSet devices);

    const std::vector<UserOption>& userOptions() const { return userOptions_; }

protected:
    void readUserOptions();

private:
    // The entry's id as the file holds it (UTF-8), where the tree holds the
    // parser's narrowed form; every entry has one once validate passed.
    const std::string& fileId(const Xml::XmlHandlerElement& entry) const;

    hal::DeviceSet knownDevices;
    // The id of every element that has one, as the file holds it.
    std::map<const Xml::XmlHandlerElement*, std::string> fileIds_;
    std::vector<UserOption> userOptions_;
};

} // namespace Ostrel
