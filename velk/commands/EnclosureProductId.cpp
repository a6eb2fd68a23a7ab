#include "velk/commands/EnclosureProductId.h"

#include "velk/core/Device.h"
#include "velk/core/ProcessLocks.h"
#include "velk/core/ScopedMutexLock.h"
#include "velk/operations/identity/EnclosureProductFamilies.h"
#include "velk/schema/SchemaAttributes.h"

namespace {

// The nearest device at or above the given one that carries a controller
// name, else the topmost one reached.
Common::shared_ptr<Core::Device> NamedControllerAbove(Common::shared_ptr<Core::Device> device)
{
    while (device->HasParent() && !device->HasAttribute(ATTR_NAME_CONTROLLER_NAME)) {
        Common::shared_ptr<Core::Device> parent = device->GetParent();
        if (!parent) {
            break;
        }
        device = parent;
    }
    return device;
}

}  // namespace

std::string NormalizeEnclosureProductId(Common::shared_ptr<Core::Device> device)
{
    Common::Synchronization::ScopedMutexLock<Common::Synchronization::ProcessMutex> lock(
        &Common::Synchronization::GetEnclosureProcessorLookupMutex());
    if (!device || !device->HasAttribute(ATTR_NAME_PRODUCT_ID)) {
        return std::string();
    }
    std::string productId = device->GetAttributeText(ATTR_NAME_PRODUCT_ID);
    const bool internal = productId.rfind("IE ", 0) == 0;
    if (internal || productId.rfind("EE ", 0) == 0) {
        if (NamedControllerAbove(device)->HasAttributeValue(ATTR_NAME_CONTROLLER_FIRMWARE_FAMILY,
                                                            ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_ZMX_DRAVIK)) {
            productId = internal ? Operations::InternalEnclosureFamilyId : Operations::ExternalEnclosureFamilyId;
        }
        return productId;
    }
    for (const Operations::EnclosureProductFamily& row : Operations::EnclosureProductFamilies) {
        if (productId == row.productId) {
            return row.familyId;
        }
    }
    return productId;
}
