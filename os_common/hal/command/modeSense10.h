#pragma once

#include <array>

#include "os_common/hal/command/cdbInterface.h"

namespace hal {

// MODE SENSE(10) of one page and subpage, current values, no block descriptors.
class ModeSense10 : public CDBInterface {
public:
    static constexpr uint8_t kOpcode = 0x5A;

    const uint8_t* getCdb() const override { return cdb[0] == kOpcode ? cdb.data() : nullptr; }
    uint8_t getOpcode() const override { return kOpcode; }
    uint32_t getCdbLength() const override { return cdb[0] == kOpcode ? static_cast<uint32_t>(cdb.size()) : 0; }
    ReplyLengthField getReplyLengthField() const override { return kModeDataLength; }

    void setup(uint32_t dataSize, uint32_t pageCode, uint32_t subpageCode);

private:
    std::array<uint8_t, 10> cdb{};
};

} // namespace hal
