#pragma once
// Which named controllers discovery takes: a mask type and the process-wide
// allowed-controller list. ATTR_VALUE_MASK_TYPE_ENABLED takes only the
// listed controllers, ATTR_VALUE_MASK_TYPE_DISABLED all but the listed ones,
// any other type none. At load the type is ATTR_VALUE_MASK_TYPE_DISABLED and
// the list empty, so every named controller is taken.

#include <string>

namespace Operations {

extern std::string ControllerDiscoveryMaskType;

bool IsControllerDiscoveryAllowed(const std::string& nameCode);

}  // namespace Operations
