#pragma once

// The controller commands addressed to one logical drive: for each, the BMIC
// opcode, the reply or data record and its default size, and where the
// record carries the 32-bit size of a longer reply (0: it carries none).
// Every multi-byte field of these records is little-endian, the controller's
// order and this host's, so no field needs converting.

#include <bit>
#include <cstdint>

static_assert(std::endian::native == std::endian::little, "controller records are read in host order");

// A controller record known only by its size; readers take the fields they need.
template <uint32_t Size>
struct LogicalDriveRecord {
    unsigned char bytes[Size];
};

// Logical-drive configuration (current, original, or to be written).
struct _LOGICAL_DRIVE_CONFIG : LogicalDriveRecord<1024> {};
// Logical-drive status.
struct _LOGICAL_DRIVE_STATUS : LogicalDriveRecord<1536> {};

struct SenseLogicalDriveConfigurationTrait {
    using Record = _LOGICAL_DRIVE_CONFIG;
    static constexpr uint8_t kOpcode = 0x50;
    static constexpr uint32_t kSizeField = 256;
};

struct SenseOriginalLogicalDriveConfigurationTrait {
    using Record = _LOGICAL_DRIVE_CONFIG;
    static constexpr uint8_t kOpcode = 0x55;
    static constexpr uint32_t kSizeField = 256;
};

struct SetLogicalDriveConfigurationTrait {
    using Record = _LOGICAL_DRIVE_CONFIG;
    static constexpr uint8_t kOpcode = 0x51;
    static constexpr uint32_t kSizeField = 256;
};

struct SenseLogicalDriveStatusTrait {
    using Record = _LOGICAL_DRIVE_STATUS;
    static constexpr uint8_t kOpcode = 0x12;
    static constexpr uint32_t kSizeField = 1020;
};

struct MirrorDrivePairInfoTrait {
    using Record = LogicalDriveRecord<1024>;
    static constexpr uint8_t kOpcode = 0x5D;
    static constexpr uint32_t kSizeField = 516;
};

struct IdentifyLogicalDriveTrait {
    using Record = LogicalDriveRecord<512>;
    static constexpr uint8_t kOpcode = 0x10;
    static constexpr uint32_t kSizeField = 0;
};
