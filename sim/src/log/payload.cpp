/*
 * Summarises bytes as their length, their zlib CRC-32 seeded with the empty-input value, and a
 * copy of at most kKeptBytes leading bytes.
 */
#include <zlib.h>

#include <algorithm>

#include "sim/request_log.h"

namespace sim {

Payload Payload::of(std::span<const uint8_t> bytes) {
    Payload p;
    p.length = static_cast<uint32_t>(bytes.size());
    p.crc32 = static_cast<uint32_t>(::crc32_z(::crc32_z(0, nullptr, 0), bytes.data(), bytes.size()));
    p.head.assign(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(std::min(bytes.size(), kKeptBytes)));
    return p;
}

} // namespace sim
