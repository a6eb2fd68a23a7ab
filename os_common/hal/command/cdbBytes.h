#pragma once

#include <cstdint>
#include <string>

// Small helpers shared by the command descriptor builders.
namespace hal::cdb {

// Writes the low `count` bytes of `value` most significant first.
inline void putBigEndian(uint8_t* out, uint64_t value, unsigned count)
{
    for (unsigned i = 0; i < count; ++i) {
        out[i] = static_cast<uint8_t>(value >> (8 * (count - 1 - i)));
    }
}

inline void putLittleEndian16(uint8_t* out, uint16_t value)
{
    out[0] = static_cast<uint8_t>(value);
    out[1] = static_cast<uint8_t>(value >> 8);
}

// The value in lower-case hexadecimal digits, no prefix.
std::string hexDigitsLower(uint64_t value);

} // namespace hal::cdb
