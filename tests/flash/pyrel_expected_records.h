#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

// Expected DDFF bytes, written field by field at the offsets of the script
// format, for comparing with what the script builder and its instructions
// produce.
namespace pyreltest {

using Record = std::array<uint8_t, 40>;

inline void put16(uint8_t* at, uint16_t value)
{
    at[0] = static_cast<uint8_t>(value);
    at[1] = static_cast<uint8_t>(value >> 8);
}

inline void put32(uint8_t* at, uint32_t value)
{
    for (int i = 0; i < 4; ++i) {
        at[i] = static_cast<uint8_t>(value >> (8 * i));
    }
}

inline uint32_t get32(const uint8_t* at)
{
    return uint32_t{at[0]} | uint32_t{at[1]} << 8 | uint32_t{at[2]} << 16 | uint32_t{at[3]} << 24;
}

// A SCSI record: tag 0x53, time-out, flags, parameter flags, data offset and
// length, repeat count and delay, sense bytes 0, the CDB and its length.
inline Record scsiRecord(uint8_t timeout, uint16_t flags, uint32_t parameterFlags, uint32_t dataOffset,
                         uint32_t dataLength, uint16_t repeatCount, uint16_t repeatDelay,
                         const std::vector<uint8_t>& cdb)
{
    Record r{};
    r[0] = 0x53;
    r[1] = timeout;
    put16(&r[2], flags);
    put32(&r[4], parameterFlags);
    put32(&r[8], dataOffset);
    put32(&r[12], dataLength);
    put16(&r[16], repeatCount);
    put16(&r[18], repeatDelay);
    r[23] = static_cast<uint8_t>(cdb.size());
    for (size_t i = 0; i < cdb.size(); ++i) {
        r[24 + i] = cdb[i];
    }
    return r;
}

// A controller record: tag 0x43, command length, command and parameters.
inline Record ctrlRecord(uint8_t command, const std::vector<uint8_t>& parameters)
{
    Record r{};
    r[0] = 0x43;
    r[23] = static_cast<uint8_t>(1 + parameters.size());
    r[24] = command;
    for (size_t i = 0; i < parameters.size(); ++i) {
        r[25 + i] = parameters[i];
    }
    return r;
}

inline Record requestSense()
{
    return scsiRecord(60, 0x0001, 0, 0, 0, 0, 0, {0x03, 0, 0, 0, 0, 0});
}

inline Record startStopUnit()
{
    return scsiRecord(60, 0x0001, 0, 0, 0, 120, 500, {0x1B, 0, 0, 0, 0x01, 0});
}

inline Record testUnitReady()
{
    return scsiRecord(60, 0x0001, 0, 0, 0, 120, 500, {0, 0, 0, 0, 0, 0});
}

inline Record ctrlSleep(uint16_t milliseconds)
{
    return ctrlRecord(1, {static_cast<uint8_t>(milliseconds), static_cast<uint8_t>(milliseconds >> 8)});
}

inline Record busDeviceReset()
{
    return ctrlRecord(2, {});
}

// WRITE BUFFER(10) of one chunk: the data offset counts from the data area.
inline Record writeBuffer(uint8_t mode, uint32_t offset, uint32_t length, uint16_t flags)
{
    return scsiRecord(60, flags, 0x04, offset, length, 0, 0,
                      {0x3B, mode, 0, static_cast<uint8_t>(offset >> 16), static_cast<uint8_t>(offset >> 8),
                       static_cast<uint8_t>(offset), static_cast<uint8_t>(length >> 16),
                       static_cast<uint8_t>(length >> 8), static_cast<uint8_t>(length), 0});
}

// WRITE BUFFER in mode 0x0F: activates the downloaded microcode.
inline Record activateMicrocode(uint32_t parameterFlags)
{
    return scsiRecord(60, 0, parameterFlags, 0, 0, 0, 0, {0x3B, 0x0F, 0, 0, 0, 0, 0, 0, 0, 0});
}

// The chunks of an image of `size` bytes in `chunk`-byte pieces; the last
// one carries `lastFlags`.
inline std::vector<Record> downloads(uint8_t mode, uint32_t size, uint32_t chunk, uint16_t lastFlags)
{
    std::vector<Record> records;
    for (uint32_t offset = 0; offset < size; offset += chunk) {
        const uint32_t length = size - offset < chunk ? size - offset : chunk;
        records.push_back(writeBuffer(mode, offset, length, offset + length == size ? lastFlags : 0));
    }
    return records;
}

} // namespace pyreltest
