#include "os_common/generic/Crc32.h"

#include <array>

#include <zlib.h>

namespace {

constexpr uint32_t kPolynomial = 0x04C11DB7;

// Reverses the lowest `bits` bits of the value.
uint32_t reflect(uint32_t value, int bits)
{
    uint32_t result = 0;
    for (int i = 0; i < bits; ++i) {
        if (value & (uint32_t{1} << i)) {
            result |= uint32_t{1} << (bits - 1 - i);
        }
    }
    return result;
}

std::array<uint32_t, 256> buildTable()
{
    std::array<uint32_t, 256> table{};
    for (uint32_t i = 0; i < table.size(); ++i) {
        uint32_t reg = reflect(i, 8) << 24;
        for (int step = 0; step < 8; ++step) {
            reg = (reg & 0x80000000u) ? (reg << 1) ^ kPolynomial : (reg << 1);
        }
        table[i] = reflect(reg, 32);
    }
    return table;
}

} // namespace

const uint32_t* Crc32::table()
{
    // Built once; concurrent first users wait for the same table.
    static const std::array<uint32_t, 256> lookup = buildTable();
    return lookup.data();
}

Crc32::Crc32(const void* buffer, std::size_t length) : crc_(0xFFFFFFFFu)
{
    update(buffer, length);
}

void Crc32::reset()
{
    crc_ = 0xFFFFFFFFu;
}

void Crc32::update(const void* buffer, std::size_t length)
{
    if (buffer == nullptr) {
        return;
    }
    // zlib keeps the register inverted between calls; ours is kept plain.
    const uLong running = ::crc32_z(~crc_ & 0xFFFFFFFFu, static_cast<const Bytef*>(buffer), length);
    crc_ = ~static_cast<uint32_t>(running);
}
