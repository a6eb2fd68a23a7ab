// The live storage of a machine, made from its description: adapters,
// targets and device objects; its faults go to the fault table and its
// request log file is opened.
#pragma once

#include <memory>

#include "sim/storage_description.h"

namespace sim {

std::shared_ptr<Storage> storageFromDescription(const StorageDescription& description);

} // namespace sim
