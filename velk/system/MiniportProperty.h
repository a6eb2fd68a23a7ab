#pragma once
// Whether an adapter's driver answers a storage property query: the adapter
// scan asks only drivers that have the miniport property.

#include "velk/system/DeviceAddress.h"

#include <cstdint>

namespace Core::SysMod {

// An exists query of the property on the node path (field 4), opened for
// reading; false when the path cannot be opened or the query fails.
bool HasMiniportProperty(const DeviceAddress& fields, uint32_t propertyId);

}  // namespace Core::SysMod
