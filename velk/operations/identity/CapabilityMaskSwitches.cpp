#include "velk/operations/identity/CapabilityMaskSwitches.h"

#include "velk/core/AttributeConstants.h"
#include "velk/schema/SchemaAttributes.h"

namespace Operations {

uint8_t GenericControllerSwitch = 0;
uint8_t SanitizeSupportSwitch = 1;
uint8_t DirectAccessSanitizeSupportSwitch = 1;

const std::array<CapabilityMaskSwitch, 3> CapabilityMaskSwitches = {{
    {ATTR_NAME_CAPABILITY_MASK_GENERIC_CONTROLLER, ATTR_VALUE_CAPABILITY_MASK_GENERIC_CONTROLLER_ENABLE,
     ATTR_VALUE_CAPABILITY_MASK_GENERIC_CONTROLLER_DISABLE, &GenericControllerSwitch, false},
    {ATTR_NAME_CAPABILITY_MASK_SANITIZE_SUPPORT, ATTR_VALUE_CAPABILITY_MASK_SANITIZE_SUPPORT_ENABLE,
     ATTR_VALUE_CAPABILITY_MASK_SANITIZE_SUPPORT_DISABLE, &SanitizeSupportSwitch, true},
    {ATTR_NAME_CAPABILITY_MASK_DIRECT_ACCESS_SANITIZE_SUPPORT,
     ATTR_VALUE_CAPABILITY_MASK_DIRECT_ACCESS_SANITIZE_SUPPORT_ENABLE,
     ATTR_VALUE_CAPABILITY_MASK_DIRECT_ACCESS_SANITIZE_SUPPORT_DISABLE, &DirectAccessSanitizeSupportSwitch, true},
}};

}  // namespace Operations
