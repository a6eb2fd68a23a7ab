#pragma once

#include <string>
#include <vector>

#include "os_common/xml/XmlHandlerBase.h"

namespace hal {
class DeviceBase;
}

namespace Ostrel {

// The package's component description file: names the component, gives its
// version and category and lists the devices it supports. Loading checks that
// every required item is present and not empty; the getters never throw.
class ComponentXmlHandler : public Xml::XmlHandlerBase {
public:
    ComponentXmlHandler() = default;
    ~ComponentXmlHandler() override = default;

    // The base's load or parse, then validate.
    void load(FileManager::FileInterface& file) override;
    void parse(const std::string& text) override;

    // The image version for the device: the first directory's answer, or the
    // component version when the list is empty.
    virtual std::string findImageVersion(const hal::DeviceBase& device, const std::vector<std::string>& directories);
    // The version field of the firmware file that the directory holds for the
    // device, or the component version when there is none.
    virtual std::string getImageVersion(const hal::DeviceBase& device, const std::string& directory);
    // The first word of the version's "value" attribute.
    virtual std::string getVersion() const;
    // The category key's first word is the host-device category.
    virtual bool isHostDeviceComponent() const;

    // Throws Xml::XmlHandlerBase::InvalidOrMissingTagException at the first
    // missing or empty required item.
    void validate() const;

    // The first word of the filename element's text.
    std::string getFileName() const;
    // The first word of the first support key's expected path.
    std::string getExpectedPath() const;
    // The text of the first translated (alternative) name whose language is
    // exactly lang; empty when there is none.
    std::string getName(const std::string& lang) const;
    std::string getAltName(const std::string& lang) const;
};

} // namespace Ostrel
