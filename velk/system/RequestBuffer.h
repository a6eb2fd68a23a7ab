#pragma once
// A zeroed byte buffer that a transport fills with a driver request and reads
// the reply from. Driver records are little-endian; command blocks carry
// their multi-byte fields most significant byte first.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace Core::SysMod {

class RequestBuffer {
public:
    explicit RequestBuffer(std::size_t size) : bytes_(size, 0) {}

    uint8_t* data() { return bytes_.data(); }
    const uint8_t* data() const { return bytes_.data(); }
    std::size_t size() const { return bytes_.size(); }
    uint8_t& operator[](std::size_t offset) { return bytes_[offset]; }
    uint8_t operator[](std::size_t offset) const { return bytes_[offset]; }

    void put16(std::size_t offset, uint16_t value) { putLittleEndian(offset, value, 2); }
    void put32(std::size_t offset, uint32_t value) { putLittleEndian(offset, value, 4); }
    void put64(std::size_t offset, uint64_t value) { putLittleEndian(offset, value, 8); }
    uint16_t get16(std::size_t offset) const { return static_cast<uint16_t>(getLittleEndian(offset, 2)); }
    uint32_t get32(std::size_t offset) const { return static_cast<uint32_t>(getLittleEndian(offset, 4)); }

    void putBytes(std::size_t offset, const void* source, std::size_t count)
    {
        if (count != 0) {
            std::memcpy(bytes_.data() + offset, source, count);
        }
    }
    void getBytes(std::size_t offset, void* target, std::size_t count) const
    {
        if (count != 0) {
            std::memcpy(target, bytes_.data() + offset, count);
        }
    }

private:
    void putLittleEndian(std::size_t offset, uint64_t value, int width)
    {
        for (int i = 0; i < width; ++i) {
            bytes_[offset + i] = static_cast<uint8_t>(value >> (8 * i));
        }
    }
    uint64_t getLittleEndian(std::size_t offset, int width) const
    {
        uint64_t value = 0;
        for (int i = width - 1; i >= 0; --i) {
            value = (value << 8) | bytes_[offset + i];
        }
        return value;
    }

    std::vector<uint8_t> bytes_;
};

// Writes the low `count` bytes of value, most significant first.
inline void PutBigEndian(uint8_t* out, uint64_t value, unsigned count)
{
    for (unsigned i = 0; i < count; ++i) {
        out[i] = static_cast<uint8_t>(value >> (8 * (count - 1 - i)));
    }
}

}  // namespace Core::SysMod
