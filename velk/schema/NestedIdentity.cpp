/*
 * Shared identity helpers: the controller over a device, an id nested in its anchor's id, and
 * matching two devices by one numbering attribute.
 */
#include "velk/schema/NestedIdentity.h"

#include "velk/core/AttributeConstants.h"
#include "velk/core/Device.h"
#include "velk/operations/FindParentController.h"

namespace Schema {

Common::shared_ptr<Core::Device> FindControllerAbove(Core::Device& device) {
    if (!device.HasParent()) return Common::shared_ptr<Core::Device>();
    return Operations::FindParentController(device.GetParent());
}

std::string NestedUniqueId(Core::Device& device, Common::shared_ptr<Core::Device> anchor, const std::string& tag,
                           const std::string& key) {
    // Without an anchor the stored unique-id attribute is returned as is, so a detached device
    // keeps the id it last carried.
    if (!anchor) return device.GetAttributeText(ATTR_NAME_UNIQUE_ID);
    return anchor->GetUniqueId() + tag + key;
}

bool HasSameNumber(Core::Device& device, Core::Device& other, const char* type, const char* numberName) {
    // Only the other device's type is checked. A missing attribute on either side gives false, so
    // two unnumbered devices never match.
    return other.GetAttributeText(ATTR_NAME_TYPE) == type && device.HasAttribute(numberName) &&
           other.HasAttribute(numberName) && device.GetAttributeText(numberName) == other.GetAttributeText(numberName);
}

}  // namespace Schema
