// Big-endian fields of SCSI data, little-endian fields of controller
// replies, and space-padded ASCII fields.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace sim::scsi {

inline void putBigEndian(std::vector<uint8_t>& out, size_t offset, uint64_t value, size_t width) {
    for (size_t i = 0; i < width; ++i) {
        out[offset + i] = static_cast<uint8_t>(value >> (8 * (width - 1 - i)));
    }
}

// Little-endian fields, as controller management replies carry them.
inline void putLittleEndian(std::vector<uint8_t>& out, size_t offset, uint64_t value, size_t width) {
    for (size_t i = 0; i < width; ++i) {
        out[offset + i] = static_cast<uint8_t>(value >> (8 * i));
    }
}

inline uint64_t getLittleEndian(const std::vector<uint8_t>& in, size_t offset, size_t width) {
    uint64_t value = 0;
    for (size_t i = 0; i < width; ++i) {
        value |= static_cast<uint64_t>(in[offset + i]) << (8 * i);
    }
    return value;
}

// Sets bits of the little-endian 32-bit word at `offset` when the reply holds it.
inline void setLittleEndianBits(std::vector<uint8_t>& out, size_t offset, uint32_t bits) {
    if (bits != 0 && offset + 4 <= out.size()) {
        putLittleEndian(out, offset, getLittleEndian(out, offset, 4) | bits, 4);
    }
}

// A little-endian field written only when the reply holds all of it.
inline void putLittleEndianIfRoom(std::vector<uint8_t>& out, size_t offset, uint64_t value, size_t width) {
    if (offset + width <= out.size()) {
        putLittleEndian(out, offset, value, width);
    }
}

inline uint64_t getBigEndian(const std::vector<uint8_t>& in, size_t offset, size_t width) {
    uint64_t value = 0;
    for (size_t i = 0; i < width; ++i) {
        value = (value << 8) | in[offset + i];
    }
    return value;
}

// `text` cut or padded with spaces to `width` bytes.
inline void putAscii(std::vector<uint8_t>& out, size_t offset, const std::string& text, size_t width) {
    for (size_t i = 0; i < width; ++i) {
        out[offset + i] = i < text.size() ? static_cast<uint8_t>(text[i]) : ' ';
    }
}

// A space-padded field written only for a given text the reply holds whole;
// otherwise the field stays as it is.
inline void putAsciiIfGiven(std::vector<uint8_t>& out, size_t offset, const std::string& text, size_t width) {
    if (!text.empty() && offset + width <= out.size()) {
        putAscii(out, offset, text, width);
    }
}

} // namespace sim::scsi
