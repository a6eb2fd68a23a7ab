// The status and geometry fields of the logical-drive configuration and
// status replies.
#pragma once

#include <array>
#include <cstddef>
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

// Configuration reply: the signature at 0, the data drives at 10 (when set),
// the usable blocks at 74 (0xFFFFFFFF for a count that needs more) and at 16,
// the block size at 24, the parity groups at 29, cylinders, heads and sectors
// at 30, 32 and 44, the stripe size at 50, the lock-up bit 0 of 57, the other
// signature at 58, the parity distribution and shift at 71 and 72, the boot
// and hidden bits of 73, the big, backup and cache bits of 87, the stripe
// exponent at 88, the backup time at 89, the drive mix at 131, and from 264
// the valid length, the SSD cache role (268), partner (271), algorithm (273),
// write policy (274) and line size (275).
void putIdentityAndCaching(const CissLogicalDriveLayout& layout, std::vector<uint8_t>& configuration);

// The replies of SENSE CONTROLLER CACHE CONFIGURATION STATUS addressed to one
// LUN (unit 1): its statistics (information type 1) and settings (type 0).
constexpr size_t kLunCacheReplySize = 512;
std::vector<uint8_t> lunCacheStatistics(const CissLogicalDriveLayout& layout);
std::vector<uint8_t> lunCacheSettings(const CissLogicalDriveLayout& layout);

// IDENTIFY LOGICAL DRIVE: the name at 30 (64 bytes, zero-padded), the unique
// identifier at 102.
std::vector<uint8_t> identifyLogicalDrive(uint16_t number, const CissLogicalDriveLayout& layout,
                                          const std::array<uint8_t, 16>& identifier);

// Status reply: the status code at 0 and bit 7 of byte 538 while an erase runs.
void putLayoutStatus(const CissLogicalDriveLayout& layout, std::vector<uint8_t>& status);

}  // namespace sim
