// What a RAID controller's IDENTIFY PHYSICAL DRIVE (0x15) reply says about a
// drive beyond its inquiry data and capacity, and the drive's word in the
// controller's SENSE DRIVE ERASE PROGRESS (0xE5) reply.
#pragma once

#include <cstdint>
#include <optional>

namespace sim {

struct CissDriveReport {
    // The interface / protocol code (byte 120); by default 1 for a SATA
    // drive, 2 for a SAS drive and the device type for the other kinds.
    std::optional<uint8_t> interfaceCode;
    bool solidState = false;     // the word at 116 is 1 and bit 5 of byte 1222 set
    uint32_t shingledFlags = 0;  // byte 1932: bit 11 host aware, 12 host managed, 13 drive managed
    // Where the controller keeps its reserved information sectors on the
    // drive: start block (bytes 130-137) and block count (138-141).
    uint64_t risStart = 0;
    uint32_t risBlocks = 0;
    // The controller's sanitize view of the drive: byte 1866 (bit 0
    // overwrite, 1 block erase, 2 crypto scramble, 4 unrestricted, 5 vendor
    // page, 7 not valid) and the estimated times at 1940, 1942 and 1944.
    uint8_t sanitizeFlags = 0;
    uint16_t sanitizeTimes[3] = {};
    // The erase-state word (bits 0-2 state, 3-4 method, 5-7 pattern, 8-14
    // percent); a controller with any such word reports the words of all
    // its drives.
    std::optional<uint16_t> eraseState;
};

}  // namespace sim
