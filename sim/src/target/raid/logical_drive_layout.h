// The status and geometry fields of the logical-drive configuration and
// status replies.
#pragma once

#include <cstdint>
#include <vector>

#include "sim/ciss_controller.h"

namespace sim {

// Configuration reply: parity distribution mode at 6, fault tolerance at 12,
// the 16-bit drives-for-fault-tolerance count at 14, the spare modes at 26
// (bit 0 roaming spares, bit 3 accelerated I/O path), the data offset and the
// blocks per drive as 32-bit values at 66 and 78 (0xFFFFFFFF for a count
// that needs more) and as 64-bit values at 234 and 242, the RAID level at 82.
void putLayout(const CissLogicalDriveLayout& layout, std::vector<uint8_t>& configuration);

// Status reply: the status code at 0 and bit 7 of byte 538 while an erase runs.
void putLayoutStatus(const CissLogicalDriveLayout& layout, std::vector<uint8_t>& status);

}  // namespace sim
