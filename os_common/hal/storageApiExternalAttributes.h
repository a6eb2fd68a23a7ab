#pragma once

#include <string>

#include "os_common/hal/storageApiInterface.h"

namespace hal {

// True when the identifier text equals one of the interface's identifiers
// that the storage library does not supply (the attribute cache computes
// them with commands of its own); compared in a fixed order, no device is
// consulted.
bool isExternalIdentifier(const StorageApiInterface& api, const std::string& identifier);

} // namespace hal
