#pragma once

#include <cstdint>

namespace Interface::SysMod::Command {

// SAS management protocol request block: one SMP frame for an expander and
// the header bytes of its response.
struct SMPRequest {
    uint8_t bPhyIdentifier;
    uint8_t bPortIdentifier;
    uint8_t destinationSasAddress[8];
    uint8_t bFrameType;              // in: request frame type; out: response frame type
    uint8_t bFunction;               // in: request function; out: response function
    uint8_t bRequestByte2;           // request frame byte 2
    uint8_t bRequestByte3;           // request frame byte 3
    const uint8_t* pRequestData;     // request bytes after the 4-byte frame header
    uint32_t u32RequestDataLength;
    uint8_t bFunctionResult;         // out
    uint8_t bResponseByte3;          // out: response frame byte 3
    uint8_t* pResponseData;          // response bytes after the 4-byte frame header
    uint32_t u32ResponseDataSize;
    int32_t i32LowLevelStatus;       // out: the device node's last error after the transfer
};

static_assert(sizeof(SMPRequest) == 48);

} // namespace Interface::SysMod::Command
