#pragma once
// Where a drive sits relative to its controller's memory, for the one
// controller model whose box-0 bays 6 and 7 lie beside it.

#include <string>

#include "velk/core/SharedPtr.h"

namespace Core {
class Device;
}

// ATTR_VALUE_LOCATION_HINT_NONE unless the controller is that model and the
// drive is in box "0", bay "6" (farthest from memory) or "7" (closest). The
// controller handle is only released; an empty one gives NONE.
std::string GetPhysicalDriveLocationHint(Common::shared_ptr<Core::Device> controller, Core::Device& drive);
