#pragma once

#include <cstdint>

#include "velk/commands/ScsiCommand.h"

// MODE SENSE(10) of one page and subpage, block descriptors disabled, into
// the caller's buffer.
class SCSIModeSense : public ScsiCommand {
public:
    SCSIModeSense(uint8_t* buffer, uint32_t length, uint8_t pageCode, uint8_t subpageCode)
        : buffer_(buffer), length_(length), pageCode_(pageCode), subpageCode_(subpageCode) {}
    bool Execute(SCSIDevice& device) override;

private:
    uint8_t* buffer_;
    uint32_t length_;
    uint8_t pageCode_;
    uint8_t subpageCode_;
};
