#pragma once

#include <cstdint>

namespace Interface::SysMod::Command {

// Controller (BMIC) request block: a controller command handed to the system
// layer, which sends it as a BMIC read (0x26) or write (0x27) command block.
// The transport writes the three status fields and the sense data back.
struct BMICRequest {
    uint32_t u32Direction;       // 0 in, 2 out, 4 out and back in, 5 none
    uint32_t u32Timeout;         // seconds
    uint8_t bOpcode;             // BMIC command code (command block byte 6)
    uint32_t u32Selector;        // index, drive address or sub-code (command block bytes 2-5)
    uint8_t bUnit;               // command block byte 1 (low byte of a logical drive number)
    uint8_t bIndexHigh;          // command block byte 9 (high byte of a drive number)
    void* pData;                 // data buffer, or null
    uint32_t u32DataLength;      // in: bytes to transfer; out, after a read: the bytes moved
    int32_t i32LowLevelStatus;   // 0 when the request reached the controller, else the transport's error
    uint16_t wCommandStatus;     // the controller's command status
    uint8_t bScsiStatus;         // SCSI status byte
    uint8_t* pSense;             // sense buffer, or null
    uint32_t u32SenseLength;     // in: size of the sense buffer
    uint32_t u32LengthOverride;  // when not 0, the transfer length announced in the command block
};

} // namespace Interface::SysMod::Command
