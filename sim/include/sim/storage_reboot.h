// The machine's restart as its storage sees it.
#pragma once

#include <vector>

#include "sim/deferred_update_engine.h"

namespace sim {

// Every RAID controller of the current machine (behind its own driver, a
// PQI driver's port or a SIS controller) plays the deferred-update scripts
// marked pending against their drives, adapter by adapter; how each play went.
std::vector<DeferredUpdatePlay> rebootStorage();

} // namespace sim
