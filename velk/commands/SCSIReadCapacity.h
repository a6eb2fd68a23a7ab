#pragma once

#include <cstdint>

#include "velk/commands/ScsiCommand.h"

// READ CAPACITY(10): after a successful send the result holds the returned
// block address and the block length as two host-order 32-bit words.
class SCSIReadCapacity10 : public ScsiCommand {
public:
    static constexpr uint32_t kLength = 8;
    SCSIReadCapacity10(uint32_t lba, uint8_t* result) : lba_(lba), result_(result) {}
    bool Execute(SCSIDevice& device) override;

private:
    uint32_t lba_;
    uint8_t* result_;
};

// READ CAPACITY(16) into a 32-byte result: after a successful send the
// returned block address at offset 0 (64 bits) and the block length at offset
// 8 (32 bits) are in host order; the other bytes stay as the device sent them.
class SCSIReadCapacity16 : public ScsiCommand {
public:
    static constexpr uint32_t kLength = 32;
    SCSIReadCapacity16(uint64_t lba, uint8_t* result) : lba_(lba), result_(result) {}
    bool Execute(SCSIDevice& device) override;

private:
    uint64_t lba_;
    uint8_t* result_;
};
