// Builds an adapter's miniport drivers and the devices they reach from its
// description, and attaches them to the adapter.
#pragma once

#include <memory>

#include "sim/storage_description.h"
#include "sim/topology.h"

namespace sim {

void attachMiniport(const std::shared_ptr<Adapter>& adapter, const MiniportDescription& description);

} // namespace sim
