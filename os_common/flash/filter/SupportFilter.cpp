/*
 * Builds the support filter's requirements from the component description's support-key groups and
 * accepts a device when any requirement names it. Array controllers and SEP devices are matched on
 * product id alone, drives on product id and interface text; every other device type, and every
 * device without a storage interface, is refused.
 */
#include "os_common/flash/filter/SupportFilter.h"

#include "os_common/generic/TextFunctions.h"
#include "os_common/hal/flashDevice.h"
#include "os_common/hal/storageApiInterface.h"
#include "os_common/xml/file/ComponentXmlHandler.h"
#include "os_common/xml/file/XmlFileConstants.h"

namespace Ostrel {

namespace {

// Stripped from expected paths, compared without case, so that only the interface part is matched.
const std::string kExpectedPathPrefix = "firmware:sd:";

// The interface text a requirement's expected path is looked for in.
std::string interfaceText(const hal::DeviceBase& device)
{
    const auto* disk = dynamic_cast<const hal::FlashDevice::Disk*>(&device);
    if (disk != nullptr) {
        if (disk->matches(hal::FlashDevice::Disk::kInterfaceSas)) {
            return "SAS";
        }
        if (disk->matches(hal::FlashDevice::Disk::kInterfaceSata)) {
            return "SATA";
        }
        if (disk->matches(hal::FlashDevice::Disk::kInterfaceNvme)) {
            return "NVME";
        }
    }
    // Reached for non-disk devices and for disks of none of the three interfaces; accepts has
    // checked the interface pointer before calling, so it is non-null here.
    return device.getAttribute(device.getInterface()->PhysicalDriveAttrInterface);
}

std::string withoutPrefix(const std::string& expectedPath)
{
    if (startsWith(expectedPath, kExpectedPathPrefix, false)) {
        return expectedPath.substr(kExpectedPathPrefix.size());
    }
    return expectedPath;
}

} // namespace

std::string SupportFilter::Requirement::toString() const
{
    return name + "/" + expectedPath;
}

bool SupportFilter::Requirement::accepts(const hal::DeviceBase& device) const
{
    if (device.getInterface() == nullptr) {
        return false;
    }
    const int32_t type = device.getDeviceType();
    if (type == hal::DeviceTypeSep || type == hal::DeviceTypeArrayController) {
        const std::string productId = device.getProductId();
        // The name is compared with the product id ignoring case; an empty name or product id
        // never matches.
        return !name.empty() && !productId.empty() && toUpper(name) == toUpper(productId);
    }
    if (type == hal::DeviceTypePhysicalDrive || type == hal::DeviceTypeNonKorvexDrive) {
        if (name.empty() || expectedPath.empty()) {
            return false;
        }
        const std::string productId = device.getProductId();
        const std::string interface = interfaceText(device);
        // Here the product id must equal the name exactly, case included, and the expected path
        // need only occur somewhere in the interface text, e.g. expected "SAS" matches interface
        // "SAS".
        return !productId.empty() && !interface.empty() && containsText(interface, expectedPath, false) &&
               productId == name;
    }
    return false;
}

SupportFilter::SupportFilter(ComponentXmlHandler& componentXml)
{
    const Xml::XmlHandlerElement& document = *componentXml.getElement("");
    // Groups are read by increasing index until the first null element, so the requirements follow
    // file order.
    for (uint32_t index = 0;; ++index) {
        const Xml::XmlHandlerElement* group = document.getElement(supportKeysPath, index);
        if (group->isNull()) {
            break;
        }
        // Both values are trimmed before the prefix is removed, so surrounding spaces do not hide
        // the prefix.
        requirements.emplace_back(trim(group->getAttributeValue("sw_key/name")),
                                  withoutPrefix(trim(group->getElementValue("sw_key/sw_key_expectedpath"))));
    }
}

std::string SupportFilter::toString() const
{
    // With no requirements test refuses every device, yet the description is empty.
    if (requirements.empty()) {
        return std::string();
    }
    std::vector<std::string> texts;
    for (const Requirement& requirement : requirements) {
        texts.push_back(requirement.toString());
    }
    return "Requires ANY of Model/Type: " + joinStrings(texts, ",");
}

bool SupportFilter::test(hal::DeviceBase* device, bool& cutSubtree)
{
    cutSubtree = false;
    for (const Requirement& requirement : requirements) {
        // The first accepting requirement decides; order only affects speed.
        if (requirement.accepts(*device)) {
            return false;
        }
    }
    return true;
}

} // namespace Ostrel
