#pragma once

#include <cstdint>

#include "velk/commands/ScsiCommand.h"

// SANITIZE with IMMED set. BLOCK ERASE, CRYPTOGRAPHIC ERASE and EXIT FAILURE
// MODE send no data; every other service action sends a one-pass overwrite
// parameter list with a 4-byte pattern of zeros.
class SCSISanitize : public ScsiCommand {
public:
    static constexpr uint8_t kOverwrite = 0x01;
    static constexpr uint8_t kBlockErase = 0x02;
    static constexpr uint8_t kCryptographicErase = 0x03;
    static constexpr uint8_t kExitFailureMode = 0x1F;

    // The caller's buffer and length go unused: the command sends its own
    // parameter list.
    SCSISanitize(uint8_t* /*buffer*/, uint32_t /*length*/, uint8_t serviceAction, uint8_t ause)
        : serviceAction_(serviceAction), ause_(ause) {}
    bool Execute(SCSIDevice& device) override;

private:
    uint8_t serviceAction_;
    uint8_t ause_;
    uint8_t parameters_[8] = {};
};
