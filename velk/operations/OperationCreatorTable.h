#pragma once

#include <string>

#include "velk/core/OperationRegistry.h"

namespace Operations {

// A new creator of the named operation class (for example "DiscoverArray"),
// or an empty pointer while that class is not part of the library.
Common::shared_ptr<DeviceOperationCreatorBase> FindOperationCreator(const std::string& className);

}  // namespace Operations
