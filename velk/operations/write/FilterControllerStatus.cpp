#include "velk/operations/write/FilterControllerStatus.h"

#include "velk/core/Device.h"
#include "velk/core/DeviceFinder.h"
#include "velk/operations/discover/ControllerStatusFilters.h"
#include "velk/schema/SchemaAttributes.h"

namespace Operations {

Core::FilterReturn FilterControllerStatus::Apply(Common::shared_ptr<Core::Device> device)
{
    Core::FilterReturn result = FilterControllerStatusNoEncryptionLockoutCheck().Apply(device);
    if (!result.available) {
        return result;
    }
    const Common::shared_ptr<Core::Device> controller = Core::FindEnclosingArrayController(device);
    if (controller && controller->HasAttributeValue(ATTR_NAME_ENCRYPTION_CONTROLLER_LOCKED,
                                                    ATTR_VALUE_ENCRYPTION_CONTROLLER_LOCKED_TRUE)) {
        result.SetUnavailableReason(ATTR_VALUE_UNAVAILABLE_REASON_ENCRYPTION_CONTROLLER_LOCKED);
        result.SetUnavailableReasonComment(
            "The controller is locked due to a missing Encryption boot password - (pBootPasswordStatus->wStatus & BIT1)");
    }
    return result;
}

}  // namespace Operations
