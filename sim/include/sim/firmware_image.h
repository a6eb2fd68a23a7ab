// A firmware image a simulated device accepts.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace sim {

// A firmware image the device accepts, known by its length and CRC-32, when it
// is written to the buffer `bufferId` names; once activated the device reports
// `revision`.
struct FirmwareImage {
    std::string revision;
    uint32_t size = 0;
    uint32_t crc32 = 0;
    uint8_t bufferId = 0;

    static FirmwareImage of(const std::vector<uint8_t>& bytes, std::string revision);
    bool operator==(const FirmwareImage&) const = default;
};

} // namespace sim
