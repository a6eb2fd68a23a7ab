// LOG SENSE (SPC) of a disk's supported pages (0), informational exceptions
// (0x2F) and, when it keeps one, its vendor wear page (0x36).
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "sim/scsi.h"
#include "sim/scsi_log_pages.h"

namespace sim::scsi {

// `raw`: pages given as bytes, answered as they are (whatever the page
// control and parameter pointer) and listed in page 0x00 beside the disk's.
Result logSense(const Command& command, const LogPages& pages, const std::map<uint8_t, std::vector<uint8_t>>& raw);

} // namespace sim::scsi
