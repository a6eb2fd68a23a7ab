// DDFF flash scripts laid out record by record, as a test writes them to a
// simulated controller's deferred-update engine, with the helpers that seal
// them.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace scripttest {

inline uint32_t le32(const std::vector<uint8_t>& b, size_t at) {
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}
inline void putLe(std::vector<uint8_t>& b, size_t at, uint32_t value, size_t width = 4) {
    for (size_t i = 0; i < width; ++i) {
        b[at + i] = static_cast<uint8_t>(value >> (8 * i));
    }
}
// The reflected CRC-32 (polynomial 0xEDB88320), bit by bit, as a check
// independent of the engine's; the bytes from `at` that the buffer holds.
inline uint32_t crc(const std::vector<uint8_t>& b, size_t at, size_t length) {
    uint32_t value = 0xFFFFFFFF;
    for (size_t i = at; i < b.size() && i - at < length; ++i) {
        value ^= b[i];
        for (int bit = 0; bit < 8; ++bit) {
            value = value >> 1 ^ (0xEDB88320 & (0 - (value & 1)));
        }
    }
    return ~value;
}

// The four CRCs again, from the header's sizes and offsets as they stand.
inline void seal(std::vector<uint8_t>& b) {
    putLe(b, 20, crc(b, 48, 44));
    putLe(b, 32, crc(b, 92, le32(b, 28)));
    putLe(b, 44, crc(b, le32(b, 36), le32(b, 40)));
    putLe(b, 8, crc(b, 12, 36));
}

inline std::vector<uint8_t> pattern(size_t size, uint8_t seed) {
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<uint8_t>(i * 13 + seed + (i >> 9));
    }
    return bytes;
}

// A script laid out record by record.
struct Script {
    uint32_t requestFlags = 0;
    std::string romVersion = "B200";
    std::vector<std::array<uint8_t, 40>> records;
    std::vector<uint8_t> data;

    Script& scsi(std::vector<uint8_t> cdb, uint16_t flags = 0, uint32_t dataOffset = 0, uint32_t dataLength = 0,
                 uint16_t repeatCount = 0, uint16_t repeatDelay = 0) {
        std::array<uint8_t, 40> r{};
        r[0] = 0x53;
        r[1] = 60;
        r[2] = static_cast<uint8_t>(flags);
        r[4] = 0x04;
        std::vector<uint8_t> v(40);
        putLe(v, 8, dataOffset);
        putLe(v, 12, dataLength);
        putLe(v, 16, repeatCount, 2);
        putLe(v, 18, repeatDelay, 2);
        std::copy(v.begin() + 8, v.begin() + 20, r.begin() + 8);
        r[23] = static_cast<uint8_t>(cdb.size());
        std::copy(cdb.begin(), cdb.end(), r.begin() + 24);
        records.push_back(r);
        return *this;
    }
    Script& controller(uint8_t command, std::vector<uint8_t> parameters) {
        std::array<uint8_t, 40> r{};
        r[0] = 0x43;
        r[23] = static_cast<uint8_t>(1 + parameters.size());
        r[24] = command;
        std::copy(parameters.begin(), parameters.end(), r.begin() + 25);
        records.push_back(r);
        return *this;
    }
    Script& sleep(uint16_t milliseconds) {
        return controller(1, {static_cast<uint8_t>(milliseconds), static_cast<uint8_t>(milliseconds >> 8)});
    }
    Script& reset() { return controller(2, {}); }
    // The image downloaded in mode 7 segments of at most `segment` bytes.
    Script& download(const std::vector<uint8_t>& image, uint32_t segment) {
        const auto at = static_cast<uint32_t>(data.size());
        data.insert(data.end(), image.begin(), image.end());
        for (uint32_t offset = 0; offset < image.size(); offset += segment) {
            const uint32_t length = std::min<uint32_t>(segment, static_cast<uint32_t>(image.size()) - offset);
            scsi({0x3B, 0x07, 0, static_cast<uint8_t>(offset >> 16), static_cast<uint8_t>(offset >> 8),
                  static_cast<uint8_t>(offset), static_cast<uint8_t>(length >> 16), static_cast<uint8_t>(length >> 8),
                  static_cast<uint8_t>(length), 0},
                 0, at + offset, length);
        }
        return *this;
    }

    std::vector<uint8_t> bytes() const {
        const size_t table = 40 * records.size();
        std::vector<uint8_t> b(204 + table + data.size(), 0);
        putLe(b, 0, 0x436C4272);
        putLe(b, 4, 48);
        putLe(b, 12, 48);
        putLe(b, 16, 44);
        putLe(b, 24, 92);
        putLe(b, 28, static_cast<uint32_t>(112 + table));
        putLe(b, 36, static_cast<uint32_t>(204 + table));
        putLe(b, 40, static_cast<uint32_t>(data.size()));
        putLe(b, 48, 44);                                  // status: dwFixedSize
        putLe(b, 56, 1);                                   // dwStatus
        putLe(b, 60, 2026 << 16 | 12 << 8 | 14);           // dwRequestDate
        std::memcpy(&b[76], "A100", 4);                    // sOldRomVersion
        putLe(b, 92, 112);                                 // request: dwFixedSize
        putLe(b, 96, requestFlags);
        std::memcpy(&b[100], "simdisk.fw                      ", 32);
        std::memcpy(&b[132], romVersion.data(), 4);        // sComponentVersion
        std::memcpy(&b[136], romVersion.data(), 4);        // sComponentROMVersion
        std::memcpy(&b[144], "SIMVENDSIMDISK 1200    ", 24);
        putLe(b, 192, 112);                                // dwInstructionOff
        putLe(b, 196, static_cast<uint32_t>(records.size()));
        putLe(b, 200, 40);
        for (size_t i = 0; i < records.size(); ++i) {
            std::copy(records[i].begin(), records[i].end(), b.begin() + static_cast<std::ptrdiff_t>(204 + 40 * i));
        }
        std::copy(data.begin(), data.end(), b.begin() + static_cast<std::ptrdiff_t>(204 + table));
        seal(b);
        return b;
    }
};

inline const std::vector<uint8_t> kRequestSense{0x03, 0, 0, 0, 0, 0};
inline const std::vector<uint8_t> kStartUnit{0x1B, 0, 0, 0, 1, 0};
inline const std::vector<uint8_t> kTestUnitReady{0x00, 0, 0, 0, 0, 0};

// A script as the flash engine writes it for a mode 7 download on a drive
// that needs the sleep and the reset to activate.
inline Script flashScript(const std::vector<uint8_t>& image, bool immediate, uint32_t segment = 32768) {
    Script s;
    s.requestFlags = immediate ? 0x10 : 0;
    s.scsi(kRequestSense, 1).download(image, segment).sleep(10000).reset().sleep(2000);
    s.scsi(kStartUnit, 1, 0, 0, 120, 500).scsi(kTestUnitReady, 1, 0, 0, 120, 500);
    return s;
}

} // namespace scripttest
