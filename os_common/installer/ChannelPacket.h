// Packets of the management-processor channel: little-endian, an 8-byte
// header (length of the whole packet, sequence number, command, a word that
// is 0 in requests) and the command's payload; and the channel routines'
// own result codes.
#pragma once

#include <cstdint>

namespace Ostrel::channel_packet {

constexpr uint16_t kHeaderBytes = 8;

// The auxiliary power-cycle request and its response: 16 bytes each; the
// request carries 0 and the argument 2 as 32-bit words at offsets 8 and 12,
// the response its error code (0 done) at offset 8.
constexpr uint16_t kPowerCycleBytes = 16;
constexpr uint16_t kPowerCycleCommand = 0x98;
constexpr uint32_t kPowerCycleArgument = 2;

// Statuses of the library that ask for another try, and the routines' codes.
constexpr uint32_t kSendAgain = 20;
constexpr int32_t kReceiveAgain = 21;
constexpr int32_t kRunt = 22;
constexpr int32_t kBadPacket = 39;
constexpr int32_t kNoValidResponse = 42;

inline uint16_t word(const uint8_t* packet, int offset)
{
    return static_cast<uint16_t>(packet[offset] | packet[offset + 1] << 8);
}

inline uint32_t dword(const uint8_t* packet, int offset)
{
    return word(packet, offset) | static_cast<uint32_t>(word(packet, offset + 2)) << 16;
}

inline void putWord(uint8_t* packet, int offset, uint16_t value)
{
    packet[offset] = static_cast<uint8_t>(value);
    packet[offset + 1] = static_cast<uint8_t>(value >> 8);
}

inline void putDword(uint8_t* packet, int offset, uint32_t value)
{
    putWord(packet, offset, static_cast<uint16_t>(value));
    putWord(packet, offset + 2, static_cast<uint16_t>(value >> 16));
}

inline unsigned length(const uint8_t* packet) { return word(packet, 0); }
inline unsigned sequence(const uint8_t* packet) { return word(packet, 2); }
inline unsigned command(const uint8_t* packet) { return word(packet, 4); }

} // namespace Ostrel::channel_packet
