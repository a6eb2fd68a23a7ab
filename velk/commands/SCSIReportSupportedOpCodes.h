#pragma once

#include <cstdint>

#include "velk/commands/ScsiCommand.h"

// REPORT SUPPORTED OPERATION CODES into the caller's buffer, always sent to
// the device and never kept in the read cache.
class SCSIReportSupportedOpCodes : public ScsiCommand {
public:
    SCSIReportSupportedOpCodes(uint8_t* buffer, uint32_t length, uint8_t operationCode, uint8_t serviceAction,
                               uint8_t reportingOptions)
        : buffer_(buffer), length_(length), operationCode_(operationCode), serviceAction_(serviceAction),
          reportingOptions_(reportingOptions) {}
    bool Execute(SCSIDevice& device) override;

private:
    uint8_t* buffer_;
    uint32_t length_;
    uint8_t operationCode_;
    uint8_t serviceAction_;
    uint8_t reportingOptions_;
};
