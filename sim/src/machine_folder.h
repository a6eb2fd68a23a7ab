// Temporary folders that hold a machine's drives (the default machine's C:,
// copies of described drives).
#pragma once

#include <string>

namespace sim {

// A new folder under /tmp named after this process; folders left by
// processes that no longer run are removed first.
std::string makeMachineFolder();

} // namespace sim
