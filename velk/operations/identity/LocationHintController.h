#pragma once
// The controller model whose drives in box 0 report their place beside the
// controller's memory: the name code of one row of the controller identity
// table.

#include "velk/core/AttributeConstants.h"

namespace Operations {

inline constexpr const char* LocationHintControllerName = ATTR_VALUE_CONTROLLER_NAME_MODEL_0C30;

}  // namespace Operations
