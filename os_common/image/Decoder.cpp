#include "os_common/image/Decoder.h"

#include <cstring>
#include <new>

#include "os_common/generic/Crc32.h"
#include "os_common/logging/ComponentLogger.h"

namespace Ostrel {

namespace {

constexpr uint32_t kDelta = 0x9E3779B9u;

uint32_t readLittleEndian32(const uint8_t* bytes)
{
    return static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
           static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}

void writeLittleEndian32(uint8_t* bytes, uint32_t value)
{
    for (int i = 0; i < 4; ++i) {
        bytes[i] = static_cast<uint8_t>(value >> (8 * i));
    }
}

// XTEA deciphering of one 8-byte block in place: two little-endian words.
void decipherBlock(uint8_t* block, const uint32_t key[4], uint32_t cycles)
{
    uint32_t y = readLittleEndian32(block);
    uint32_t z = readLittleEndian32(block + 4);
    uint32_t sum = cycles * kDelta;
    for (uint32_t i = 0; i < cycles; ++i) {
        z -= (((y << 4) ^ (y >> 5)) + y) ^ (sum + key[(sum >> 11) & 3]);
        sum -= kDelta;
        y -= (((z << 4) ^ (z >> 5)) + z) ^ (sum + key[sum & 3]);
    }
    writeLittleEndian32(block, y);
    writeLittleEndian32(block + 4, z);
}

// Deciphers every block that at least one more byte follows: the last whole
// block of a length that is a multiple of 8, and the bytes after the last
// whole block, stay as they are.
void decipher(uint8_t* bytes, uint64_t length, const uint32_t key[4], uint32_t cycles)
{
    for (uint64_t offset = 0; offset + 8 < length; offset += 8) {
        decipherBlock(bytes + offset, key, cycles);
    }
}

} // namespace

Decoder::Decoder(uint64_t keyHalf1, uint64_t keyHalf2, uint32_t cycles, ComponentLogger* logger)
    : keyHalf1_(keyHalf1), keyHalf2_(keyHalf2), cycles_(cycles), logger_(logger)
{
}

std::unique_ptr<uint8_t[]> Decoder::apply(const uint8_t* bytes, uint64_t& length)
{
    return decode(bytes, length);
}

std::unique_ptr<uint8_t[]> Decoder::decode(const uint8_t* bytes, uint64_t& length)
{
    // Shorter than its CRC word: no body to decode.
    if (bytes == nullptr || length < 4) {
        return nullptr;
    }
    const uint64_t bodyLength = length - 4;
    std::unique_ptr<uint8_t[]> work(new (std::nothrow) uint8_t[length]);
    std::unique_ptr<uint8_t[]> body(new (std::nothrow) uint8_t[bodyLength]);
    if (!work || !body) {
        throw "Memory error: allocation failed";
    }
    std::memcpy(work.get(), bytes, length);

    const Key128 keyBytes(keyHalf1_, keyHalf2_);
    uint32_t key[4];
    for (int i = 0; i < 4; ++i) {
        key[i] = static_cast<uint32_t>(keyBytes[4 * i]) << 24 | static_cast<uint32_t>(keyBytes[4 * i + 1]) << 16 |
                 static_cast<uint32_t>(keyBytes[4 * i + 2]) << 8 | static_cast<uint32_t>(keyBytes[4 * i + 3]);
    }

    decipher(work.get(), length, key, cycles_);
    const uint32_t expected = readLittleEndian32(work.get());
    std::memcpy(body.get(), work.get() + 4, bodyLength);
    decipher(body.get(), bodyLength, key, cycles_);

    const uint32_t computed = Crc32(body.get(), bodyLength).value();
    if (computed != expected) {
        if (logger_ != nullptr) {
            logger_->print(ComponentLogger::maskHost | ComponentLogger::maskEngineeringLog,
                           "CRC check failed %u vs %u\n", computed, expected);
        }
        body.reset();
    }
    length = bodyLength;
    return body;
}

} // namespace Ostrel
