#pragma once
// The controller model that offers and enables VOD whatever its identify
// data says (read only on controllers without feature pages).

#include "velk/operations/identity/ControllerProductCodes.h"
#include "velk/schema/SchemaAttributes.h"

namespace Operations {

inline constexpr const char* VodControllerName = ATTR_VALUE_CONTROLLER_NAME_TOSKARY_02;

}  // namespace Operations
