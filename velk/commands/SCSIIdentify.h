#pragma once

#include <cstdint>

#include "velk/commands/ScsiCommand.h"

// Standard INQUIRY data into the caller's buffer. The allocation length byte
// carries the length modulo 256, so a 256-byte buffer asks for 0 bytes. A
// reply cut short of both that length and its additional length fails.
class SCSIIdentify : public ScsiCommand {
public:
    SCSIIdentify(uint8_t* buffer, uint32_t length) : buffer_(buffer), length_(length) {}
    bool Execute(SCSIDevice& device) override;

private:
    uint8_t* buffer_;
    uint32_t length_;
};
