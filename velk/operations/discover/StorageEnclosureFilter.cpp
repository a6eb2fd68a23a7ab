/*
 * Decides per device whether storage enclosure discovery applies: an array controller defers
 * wholly to the controller status filter that skips the encryption lockout check, an HBA of the
 * CSMI adapter type passes with no reason set, and every other device is not applicable.
 */
#include "velk/operations/discover/StorageEnclosureFilter.h"

#include "velk/core/Device.h"
#include "velk/operations/discover/ControllerStatusFilters.h"
#include "velk/schema/SchemaAttributes.h"

namespace Operations {

Core::FilterReturn DiscoverStorageEnclosureFilter::Apply(Common::shared_ptr<Core::Device> device)
{
    const std::string type = device->GetAttributeText(ATTR_NAME_TYPE);
    if (type == ATTR_VALUE_TYPE_ARRAY_CONTROLLER) {
        return FilterControllerStatusNoEncryptionLockoutCheck().Apply(device);
    }
    Core::FilterReturn result;
    if (type != ATTR_VALUE_TYPE_HBA ||
        !device->HasAttributeValue(ATTR_NAME_ADAPTER_TYPE, ATTR_VALUE_ADAPTER_TYPE_CSMI_HBA)) {
        result.SetUnavailableReason(ATTR_VALUE_UNAVAILABLE_REASON_NOT_APPLICABLE);
    }
    return result;
}

}  // namespace Operations
