#pragma once

#include <cstdint>

#include "velk/commands/SCSIIdentify.h"

// Standard INQUIRY data of 95 bytes into the caller's buffer.
class ReportStandardInquiry : public SCSIIdentify {
public:
    static constexpr uint32_t kLength = 95;

    explicit ReportStandardInquiry(uint8_t* buffer) : SCSIIdentify(buffer, kLength) {}
};
