#pragma once
// The controller models asked for their I2C information by name even when
// their attributes do not report it: name codes of rows of the controller
// identity table. A name containing the family text matches as well.

#include "velk/core/AttributeConstants.h"

namespace Operations {

inline constexpr const char* I2CInfoControllerFamily = "ATTR_VALUE_CONTROLLER_NAME_FENDRIC";
inline constexpr const char* I2CInfoControllerNames[] = {
    ATTR_VALUE_CONTROLLER_NAME_MODEL_0C10,
    ATTR_VALUE_CONTROLLER_NAME_MODEL_0C20,
};

}  // namespace Operations
