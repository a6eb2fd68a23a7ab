#include "velk/operations/identity/CapabilityMaskSwitches.h"

#include "velk/core/AttributeConstants.h"

namespace Operations {

uint8_t GenericControllerSwitch = 0;

const std::array<CapabilityMaskSwitch, 1> CapabilityMaskSwitches = {{
    {ATTR_NAME_CAPABILITY_MASK_GENERIC_CONTROLLER, ATTR_VALUE_CAPABILITY_MASK_GENERIC_CONTROLLER_ENABLE,
     ATTR_VALUE_CAPABILITY_MASK_GENERIC_CONTROLLER_DISABLE, &GenericControllerSwitch, false},
}};

}  // namespace Operations
