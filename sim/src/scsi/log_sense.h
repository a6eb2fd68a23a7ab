// LOG SENSE (SPC) of a disk's supported pages (0), informational exceptions
// (0x2F) and, when it keeps one, its vendor wear page (0x36).
#pragma once

#include "sim/scsi.h"
#include "sim/scsi_log_pages.h"

namespace sim::scsi {

Result logSense(const Command& command, const LogPages& pages);

} // namespace sim::scsi
