#pragma once

#include <array>

#include "os_common/hal/command/cdbInterface.h"

namespace hal {

// REPORT SUPPORTED OPERATION CODES (12-byte CDB). Counts as built once its
// allocation length field is not 0.
class ReportSupportedOpCodes : public CDBInterface {
public:
    static constexpr uint8_t kOpcode = 0xA3;

    const uint8_t* getCdb() const override { return isBuilt() ? cdb.data() : nullptr; }
    uint8_t getOpcode() const override { return kOpcode; }
    uint32_t getCdbLength() const override { return isBuilt() ? static_cast<uint32_t>(cdb.size()) : 0; }
    // The one-command format: the CDB size in bytes 2-3, its usage data after.
    ReplyLengthField getReplyLengthField() const override { return kPageLength; }

protected:
    bool isBuilt() const { return cdb[6] != 0 || cdb[7] != 0 || cdb[8] != 0 || cdb[9] != 0; }

    std::array<uint8_t, 12> cdb{};
};

// Asks a device which WRITE BUFFER modes it supports.
class GetSupportedWriteBufferModes : public ReportSupportedOpCodes {
public:
    void setup(uint32_t allocationLength);
};

} // namespace hal
