#pragma once
// The controller a device belongs to: the nearest array controller at or above
// it, else the nearest host bus adapter, else the nearest failed array
// controller.

#include "velk/core/SharedPtr.h"

namespace Core {
class Device;
}

namespace Operations {

// Each kind is searched over the whole chain from the device itself up to
// the root before the next kind is tried; a stale device on the way ends a
// search. Empty when none of the three kinds is found. Changes nothing.
Common::shared_ptr<Core::Device> FindParentController(Common::shared_ptr<Core::Device> device);

}  // namespace Operations
