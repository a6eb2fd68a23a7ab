// What the ATA command set's parts share: the sector, the word layout of
// its data and the registers a finished or aborted command leaves.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "sim/ata_device.h"

namespace sim::ata {

constexpr size_t kSector = 512;

// A little-endian word of IDENTIFY DEVICE or log data.
inline void putWord(std::vector<uint8_t>& out, size_t word, uint16_t value) {
    out[2 * word] = static_cast<uint8_t>(value);
    out[2 * word + 1] = static_cast<uint8_t>(value >> 8);
}

inline Output done() {
    Output o;
    o.status = kStatusReady | kStatusSeekComplete;
    return o;
}

inline Output aborted() {
    Output o;
    o.status = kStatusReady | kStatusSeekComplete | kStatusError;
    o.error = kErrorAbort;
    return o;
}

} // namespace sim::ata
