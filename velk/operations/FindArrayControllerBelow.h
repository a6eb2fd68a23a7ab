#pragma once
// The array controller at or below a controller: the controller itself when
// it is one, else the first one found depth-first in child-list order
// (devices marked stale skipped). Empty for an empty start or when there is
// none.

#include "velk/core/SharedPtr.h"

namespace Core {
class Device;
}

namespace Operations {

Common::shared_ptr<Core::Device> FindArrayControllerBelow(const Common::shared_ptr<Core::Device>& controller);

}  // namespace Operations
