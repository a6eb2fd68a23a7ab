#pragma once
// Multi-byte fields of command replies: little-endian records of the
// controller (bounded by the reply's size, bytes past its end reading as 0)
// and big-endian fields of SCSI pages and drive data.

#include <cstddef>
#include <cstdint>

inline uint64_t ReadLittleEndianField(const uint8_t* reply, std::size_t size, std::size_t offset, std::size_t width)
{
    uint64_t value = 0;
    for (std::size_t i = 0; i < width && offset + i < size; ++i) {
        value |= static_cast<uint64_t>(reply[offset + i]) << (8 * i);
    }
    return value;
}

inline uint64_t ReadBigEndianField(const uint8_t* field, std::size_t width)
{
    uint64_t value = 0;
    for (std::size_t i = 0; i < width; ++i) {
        value = value << 8 | field[i];
    }
    return value;
}
