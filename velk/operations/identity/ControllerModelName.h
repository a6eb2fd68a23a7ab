#pragma once
// The display model text of a controller, from its name code.

#include <string>

#include "velk/core/Device.h"
#include "velk/core/Map.h"
#include "velk/core/SharedPtr.h"

namespace Operations {

// The model of the controller's ATTR_NAME_CONTROLLER_NAME in the model-name
// table (possibly the empty text); for a name code outside the table the
// trimmed controller vendor id, family id (when present) and product id joined
// by blanks, when vendor and product id are both present; else "Korvex".
// Fills the table on its first call.
std::string GetControllerModelName(Common::shared_ptr<Core::Device> device);

// The process-wide table, name code to model; empty until the first call of
// GetControllerModelName.
const Common::map<std::string, std::string>& ControllerModelNames();

}  // namespace Operations
