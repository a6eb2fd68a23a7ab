#pragma once
// The two controller firmware families whose controllers flash a cache
// module and drive carriers.

#include "velk/core/Device.h"

namespace Operations {

bool IsFlashCacheFamily(const Core::Device& controller);

}  // namespace Operations
