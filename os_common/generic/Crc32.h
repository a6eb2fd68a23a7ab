#pragma once

#include <cstddef>
#include <cstdint>

// The standard reflected CRC-32 (polynomial 0x04C11DB7, initial value all ones,
// final inversion), the same as zlib's crc32.
class Crc32 {
public:
    Crc32(const void* buffer, std::size_t length);
    virtual ~Crc32() = default;

    virtual void reset();
    virtual void update(const void* buffer, std::size_t length);

    // The running value with all bits inverted.
    uint32_t value() const { return ~crc_; }

    // The process-wide 256-entry lookup table, built on first use.
    static const uint32_t* table();

private:
    uint32_t crc_;
};
