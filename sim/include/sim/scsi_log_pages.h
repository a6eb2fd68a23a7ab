// What a SCSI disk reports in its log pages (LOG SENSE): the informational
// exceptions page 0x2F with its power-cycle counter, and the vendor wear
// page 0x36 that solid-state disks keep.
#pragma once

#include <cstdint>
#include <cstddef>
#include <optional>
#include <vector>

namespace sim::scsi {

// The wear page's record: the fields read from its fixed offsets.
struct WearLog {
    uint16_t powerOnHours = 0;
    uint16_t spareBlocks = 0;
    uint16_t utilization = 0;  // hundredths of a percent of rated endurance
    bool full = false;         // the drive's log has no room left
    uint64_t hostBytesWritten = 0;
    uint64_t mediaBytesWritten = 0;
    // The whole page's length in bytes: the 260 of the record's parameter,
    // or more (264 to 4096) with vendor parameters after it.
    uint16_t pageLength = 260;
};

// The record's fields at their page offsets (hours 18, spare blocks 21,
// utilization 26, the log-full word 28, bytes written 36 and 44, all
// big-endian) in `length` zero bytes; SATA drives keep the same record in
// their wear log 0xB6.
std::vector<uint8_t> wearRecord(const WearLog& wear, size_t length);

struct LogPages {
    // The page codes page 0x00 lists, ascending; without them 0x00, 0x2F and,
    // with a wear page, 0x36. A page not listed is refused, a listed page
    // the disk keeps no values for has no parameters.
    std::optional<std::vector<uint8_t>> listed;
    // The informational exception the disk reports (ASC 0 for none), and
    // its most recent temperature in degrees Celsius.
    uint8_t exceptionAsc = 0;
    uint8_t exceptionAscq = 0;
    uint8_t temperature = 0;
    uint32_t powerCycles = 0;
    std::optional<WearLog> wear;  // absent on a disk without page 0x36
};

} // namespace sim::scsi
