// One designator of a logical unit's device identification page (VPD 0x83);
// Windows' device-id property lists the same designators in its own layout.
#pragma once

#include <cstdint>
#include <vector>

namespace sim::scsi {

struct Designator {
    uint32_t codeSet = 1;      // 1 binary, 2 ASCII, 3 UTF-8
    uint32_t type = 3;         // 1 T10 vendor ID, 2 EUI-64, 3 NAA, 8 SCSI name string, …
    uint32_t association = 0;  // 0 logical unit, 1 target port, 2 target device
    std::vector<uint8_t> bytes;
};

// The designators of a device identification page as a device gave it,
// walked up to its page length and the bytes it holds; a designator that
// does not fit ends the walk.
std::vector<Designator> pageDesignators(const std::vector<uint8_t>& page);

} // namespace sim::scsi
