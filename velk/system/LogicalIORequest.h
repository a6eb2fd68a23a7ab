#pragma once

#include <cstdint>

namespace Interface::SysMod::Command {

// Logical I/O block: a read or write of whole 512-byte blocks of a logical
// drive. The transport writes the low-level status back.
struct LogicalIORequest {
    uint32_t u32Write;          // 0 read, anything else write
    uint64_t u64FirstBlock;     // first logical block
    void* pData;                // data buffer
    uint32_t u32DataLength;     // bytes, a multiple of 512; in and out
    uint16_t wReserved;         // carried along with the request, never read
    int32_t i32LowLevelStatus;  // out: 0 when the request reached the drive, else the transport's error
};

} // namespace Interface::SysMod::Command
