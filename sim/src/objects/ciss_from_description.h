// A described RAID controller made live: the controller as the adapter's
// driver, with its drives behind it.
#pragma once

#include <memory>

#include "sim/ciss_description.h"
#include "sim/topology.h"

namespace sim {

void attachCiss(const std::shared_ptr<Adapter>& adapter, const CissDescription& description);

} // namespace sim
