#pragma once

#include <array>

#include "os_common/hal/command/cdbInterface.h"

namespace hal {

// INQUIRY (6-byte CDB): standard data, or one vital-product-data page.
class Inquiry : public CDBInterface {
public:
    static constexpr uint8_t kOpcode = 0x12;

    const uint8_t* getCdb() const override { return cdb[0] == kOpcode ? cdb.data() : nullptr; }
    uint8_t getOpcode() const override { return kOpcode; }
    uint32_t getCdbLength() const override { return cdb[0] == kOpcode ? static_cast<uint32_t>(cdb.size()) : 0; }
    // A page's page length, or the standard data's additional length.
    ReplyLengthField getReplyLengthField() const override
    {
        return (cdb[1] & 0x01) != 0 ? kPageLength : kInquiryLength;
    }

    // Builds the CDB for `dataSize` bytes (the allocation length); with the
    // EVPD flag the page code names the vital-product-data page.
    void setup(uint32_t dataSize, bool vpd, uint32_t pageCode);

private:
    std::array<uint8_t, 6> cdb{};
};

} // namespace hal
