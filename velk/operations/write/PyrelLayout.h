#pragma once
// Byte positions of the flash script's records (all numbers little-endian):
// the header at 0, the status record at 48, the request record at 92 with
// the 40-byte instruction records after it, then the image.

#include <cstddef>
#include <cstdint>

namespace PyrelLayout {

constexpr uint32_t kSignature = 0x436C4272;  // "rBlC"

constexpr std::size_t kHeaderSize = 48;
constexpr std::size_t kStatusOffset = 48;
constexpr std::size_t kStatusSize = 44;
constexpr std::size_t kRequestOffset = 92;
constexpr std::size_t kRequestSize = 112;
constexpr std::size_t kFixedSize = kRequestOffset + kRequestSize;  // 204
constexpr std::size_t kInstructionSize = 40;

// Header fields.
constexpr std::size_t kHeaderSignature = 0;
constexpr std::size_t kHeaderSizeField = 4;
constexpr std::size_t kHeaderCrc = 8;
constexpr std::size_t kHeaderStatusOffset = 12;
constexpr std::size_t kHeaderStatusSize = 16;
constexpr std::size_t kHeaderStatusCrc = 20;
constexpr std::size_t kHeaderRequestOffset = 24;
constexpr std::size_t kHeaderRequestSize = 28;
constexpr std::size_t kHeaderRequestCrc = 32;
constexpr std::size_t kHeaderDataOffset = 36;
constexpr std::size_t kHeaderDataSize = 40;
constexpr std::size_t kHeaderDataCrc = 44;

// Status record fields, from the record's start.
constexpr std::size_t kStatusFixedSize = 0;
constexpr std::size_t kStatusWord = 8;
constexpr std::size_t kStatusRequestDate = 12;
constexpr std::size_t kStatusRequestTime = 16;
constexpr std::size_t kStatusOldRomVersion = 28;

// Request record fields, from the record's start.
constexpr std::size_t kRequestFixedSize = 0;
constexpr std::size_t kRequestFlags = 4;
constexpr std::size_t kRequestComponentName = 8;
constexpr std::size_t kRequestComponentVersion = 40;
constexpr std::size_t kRequestComponentRomVersion = 44;
constexpr std::size_t kRequestMinimumEngineVersion = 48;
constexpr std::size_t kRequestVendorId = 52;
constexpr std::size_t kRequestProductId = 60;
constexpr std::size_t kRequestFirmwareRevision = 76;
constexpr std::size_t kRequestSerialNumber = 80;
constexpr std::size_t kRequestInstructionOffset = 100;
constexpr std::size_t kRequestInstructionCount = 104;
constexpr std::size_t kRequestInstructionSize = 108;

inline void PutLittleEndian(uint8_t* out, uint64_t value, std::size_t width)
{
    for (std::size_t i = 0; i < width; ++i) {
        out[i] = static_cast<uint8_t>(value >> (8 * i));
    }
}

}  // namespace PyrelLayout
