#pragma once

#include <string>

#include "velk/core/OperationRegistry.h"

namespace Operations {

// A new creator of the named operation class (for example "DiscoverArray"),
// or an empty pointer for a name that is no class of the library.
Common::shared_ptr<DeviceOperationCreatorBase> FindOperationCreator(const std::string& className);

}  // namespace Operations
