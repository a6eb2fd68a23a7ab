// What a SCSI disk reports in its log pages (LOG SENSE): the informational
// exceptions page 0x2F with its power-cycle counter, and the vendor wear
// page 0x36 that solid-state disks keep.
#pragma once

#include <cstdint>
#include <optional>

namespace sim::scsi {

// The wear page's record: the fields read from its fixed offsets.
struct WearLog {
    uint16_t powerOnHours = 0;
    uint16_t spareBlocks = 0;
    uint16_t utilization = 0;  // hundredths of a percent of rated endurance
    bool full = false;         // the drive's log has no room left
    uint64_t hostBytesWritten = 0;
    uint64_t mediaBytesWritten = 0;
};

struct LogPages {
    // The informational exception the disk reports (ASC 0 for none), and
    // its most recent temperature in degrees Celsius.
    uint8_t exceptionAsc = 0;
    uint8_t exceptionAscq = 0;
    uint8_t temperature = 0;
    uint32_t powerCycles = 0;
    std::optional<WearLog> wear;  // absent on a disk without page 0x36
};

} // namespace sim::scsi
