#pragma once
// The array controller a physical drive's controller commands are about: the
// drive's enclosing controller itself when it is an array controller, else
// the first array controller below it.

#include "velk/core/SharedPtr.h"

namespace Core {
class Device;
}

namespace Operations {

// Empty when the drive has no controller or none of that kind.
Common::shared_ptr<Core::Device> DriveArrayController(const Common::shared_ptr<Core::Device>& drive);

}  // namespace Operations
