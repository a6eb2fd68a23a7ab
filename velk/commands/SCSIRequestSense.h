#pragma once

#include <cstdint>

#include "velk/commands/ScsiCommand.h"

// REQUEST SENSE into the caller's buffer, always sent to the device and never
// kept in the read cache. The allocation length byte carries the length
// modulo 256.
class SCSIRequestSense : public ScsiCommand {
public:
    SCSIRequestSense(uint8_t* buffer, uint32_t length) : buffer_(buffer), length_(length) {}
    bool Execute(SCSIDevice& device) override;

private:
    uint8_t* buffer_;
    uint32_t length_;
};
