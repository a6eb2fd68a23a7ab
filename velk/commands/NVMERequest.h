#pragma once

#include <cstdint>

namespace Interface::SysMod::Command {

// NVMe request block: one submission queue entry for the NVMe pass-through.
// The block has no status field; the transport's result says whether the
// drive completed the command.
struct NVMERequest {
    uint32_t u32Direction;    // 0 in, 2 out, 4 out and back in, 5 none
    uint32_t u32Timeout;      // seconds
    uint32_t u32Command[16];  // submission queue entry, dwords 0 to 15
    uint32_t u32QueueId;      // 0: the admin queue
    void* pData;              // data buffer, or null
    uint32_t u32DataLength;   // bytes
};

} // namespace Interface::SysMod::Command
