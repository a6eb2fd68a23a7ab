// Builds an adapter's miniport drivers and the devices they reach from its
// description, and attaches them to the adapter.
#pragma once

#include <memory>

#include "sim/storage_description.h"
#include "sim/topology.h"

namespace sim {

// The names the request log and faults know an adapter's PQI controller and
// its SIS controller's virtual node by.
std::string pqiControllerName(const std::string& adapter);
std::string sisNodeName(const std::string& adapter);

void attachMiniport(const std::shared_ptr<Adapter>& adapter, const MiniportDescription& description);

} // namespace sim
