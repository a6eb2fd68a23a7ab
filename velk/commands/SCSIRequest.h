#pragma once

#include <cstdint>

namespace Interface::SysMod::Command {

// SCSI request block: what a SCSI command hands to the system layer. The
// transport writes the three status fields and the sense data back.
struct SCSIRequest {
    uint32_t u32Direction;      // data direction code (0 in, 2 out, 4 out and back in, 5 none)
    uint32_t u32Timeout;        // seconds
    const uint8_t* pCdb;        // command descriptor block
    uint8_t u8CdbLength;        // 6, 10, 12 or 16
    void* pData;                // data buffer, or null
    // Bytes to transfer, as the command block names them; a send keeps it.
    // A pass-through operation hands back in its caller's read record the
    // bytes the send moved.
    uint32_t u32DataLength;
    int32_t i32LowLevelStatus;  // 0 when the request reached the device, else the transport's error
    uint16_t wCommandStatus;    // the controller's command status for the request
    uint8_t bScsiStatus;        // SCSI status byte (0 GOOD, 0x02 CHECK CONDITION)
    uint8_t* pSense;            // sense buffer
    uint32_t u32SenseLength;    // size of the sense buffer
};

} // namespace Interface::SysMod::Command
