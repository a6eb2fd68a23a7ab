// Which kinds of request name each target a fault may give: from the
// adapters, the drivers that carry requests to their devices and the kind of
// each device. A request names its target by the name and the address the
// request log gives it; a controller's management read names the device it
// is about too.
#pragma once

#include <optional>
#include <set>
#include <string>

#include "sim/faults.h"
#include "sim/storage_description.h"

namespace sim::description {

// The kinds of request that name `target`; none when no request does.
std::optional<std::set<RequestKind>> targetReach(const StorageDescription& storage, const std::string& target);

} // namespace sim::description
