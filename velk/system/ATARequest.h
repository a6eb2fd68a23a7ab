#pragma once

#include <cstdint>

namespace Interface::SysMod::Command {

// Seven ATA registers in task-file order, plus one reserved byte.
struct ATATaskFile {
    uint8_t bFeature;
    uint8_t bCount;
    uint8_t bLbaLow;
    uint8_t bLbaMid;
    uint8_t bLbaHigh;
    uint8_t bDevice;
    uint8_t bCommand;
    uint8_t bReserved;
};

// ATA request block: an ATA command sent as ATA PASS-THROUGH(16) or with ATA
// pass-through directly. The previous task file holds the high-order bytes
// of a 48-bit command.
struct ATARequest {
    uint32_t u32Direction;  // 0 in; 2 or 4 out; anything else no data
    uint32_t u32Timeout;    // seconds
    ATATaskFile previousTaskFile;
    ATATaskFile currentTaskFile;
    // error, count (15:8), count (7:0), LBA (31:24), LBA (7:0), LBA (39:32),
    // LBA (15:8), LBA (47:40), LBA (23:16), device, status
    uint8_t returnedRegisters[11];
    uint8_t bSenseResponseCode;  // first sense byte of the last pass-through
    void* pData;
    // A read's record sent by a pass-through operation gets back the bytes moved.
    uint32_t u32DataLength;
    int32_t i32LowLevelStatus;
    uint16_t wCommandStatus;
    uint8_t bScsiStatus;
    uint8_t* pSense;
    uint32_t u32SenseLength;
};

} // namespace Interface::SysMod::Command
