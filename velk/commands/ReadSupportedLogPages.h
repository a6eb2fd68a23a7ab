#pragma once

#include <cstdint>

#include "velk/commands/ScsiCommand.h"

// The supported log pages (LOG SENSE page 0) as a caller's bitmap of 256
// bits (32 bytes), bit n of the bitmap for page n. Bits are only set: the
// caller clears the bitmap first.
class ReadSupportedLogPages : public ScsiCommand {
public:
    static constexpr uint32_t kLength = 260;

    explicit ReadSupportedLogPages(uint8_t* bitmap) : bitmap_(bitmap) {}
    bool Execute(SCSIDevice& device) override;

private:
    uint8_t* bitmap_;
};

// The same list with page control 1, as NVMe translations answer it.
class ReadNVMESupportedLogPages : public ScsiCommand {
public:
    static constexpr uint32_t kLength = 512;

    explicit ReadNVMESupportedLogPages(uint8_t* bitmap) : bitmap_(bitmap) {}
    bool Execute(SCSIDevice& device) override;

private:
    uint8_t* bitmap_;
};
