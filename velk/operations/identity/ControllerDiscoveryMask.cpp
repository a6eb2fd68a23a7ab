/*
 * Decides whether a controller name code may be discovered from the process-wide mask type and the
 * system's allowed-controller list.
 */
#include "velk/operations/identity/ControllerDiscoveryMask.h"

#include "velk/core/AttributeConstants.h"
#include "velk/system/AllowedControllerList.h"

namespace Operations {

// Starts as disabled, in which case every name code not on the list is discovered.
std::string ControllerDiscoveryMaskType = ATTR_VALUE_MASK_TYPE_DISABLED;

bool IsControllerDiscoveryAllowed(const std::string& nameCode)
{
    // Enabled treats the list as the only codes allowed; disabled treats it as the codes to
    // exclude.
    if (ControllerDiscoveryMaskType == ATTR_VALUE_MASK_TYPE_ENABLED) {
        return Core::SysMod::GetAllowedControllerList().contains(nameCode);
    }
    if (ControllerDiscoveryMaskType == ATTR_VALUE_MASK_TYPE_DISABLED) {
        return !Core::SysMod::GetAllowedControllerList().contains(nameCode);
    }
    // Any mask type other than these two allows no controller at all.
    return false;
}

}  // namespace Operations
