/*
 * Builds one NVMe pass-through request in a single buffer, sends it to the "NvmeMini" miniport and
 * copies read data back to the caller. The buffer holds the miniport header, the sixteen command
 * dwords from offset 52, then the direction, queue and length fields, then the data from offset
 * 152. The same buffer carries the reply, and the return code, completion entry and return length
 * are read back out of it. The node is opened for this call alone and closed by the NodeHandle
 * destructor on every return.
 */
#include "velk/system/NVMETransport.h"

#include <algorithm>

#include "velk/system/DeviceAddress.h"
#include "velk/system/MiniportRequest.h"
#include "velk/system/NodeHandle.h"
#include "velk/system/TransportTrace.h"
#include "velk/system/OpenAddress.h"

namespace Core::SysMod {

namespace {

constexpr uint32_t NvmeControlCode = 0xE0002000;
constexpr std::size_t CommandOffset = 52;
constexpr std::size_t CompletionStatusDwordOffset = 128;  // dword 3 of the completion entry at 116
constexpr std::size_t DirectionOffset = 132;
constexpr std::size_t QueueIdOffset = 136;
constexpr std::size_t DataBufferLengthOffset = 140;
constexpr std::size_t ReturnBufferLengthOffset = 148;
constexpr std::size_t DataOffset = 152;
constexpr std::size_t BufferOverhead = 153;
constexpr uint8_t ReadFill = 0x55;

// The driver's direction: 2 device to host, 1 host to device, 3 both, 0 none.
constexpr DirectionCodes NvmeDirections = {2, 1, 3, 0, 0};

}  // namespace

bool SendNVMERequest(const std::string& address, Interface::SysMod::Command::NVMERequest& request,
                     uint32_t* transferred)
{
    DeviceAddress fields;
    NodeHandle node;
    OpenAddress(address, fields, node);
    if (!IsNodeOpen(node)) {
        return false;
    }

    const uint32_t direction = request.u32Direction;
    const bool writes = WritesData(direction);
    // The buffer is the fixed part plus the data length: 4096 data bytes give a 4249-byte buffer.
    RequestBuffer buffer(BufferOverhead + request.u32DataLength);
    // A time-out of 0 is sent as 1.
    FillMiniportHeader(buffer, "NvmeMini", request.u32Timeout == 0 ? 1 : request.u32Timeout, NvmeControlCode);
    for (std::size_t i = 0; i < 16; ++i) {
        buffer.put32(CommandOffset + 4 * i, request.u32Command[i]);
    }
    buffer.put32(DirectionOffset, DriverDirection(direction, NvmeDirections));
    buffer.put32(QueueIdOffset, request.u32QueueId);
    buffer.put32(DataBufferLengthOffset, writes ? request.u32DataLength : 0);
    // A command that only sends data expects nothing back. Every other direction offers the whole
    // buffer for the reply.
    buffer.put32(ReturnBufferLengthOffset, direction == DirectionOut ? 0 : static_cast<uint32_t>(buffer.size()));
    if (direction == DirectionIn) {
        // A read's data area is filled with a fixed pattern before sending. The caller's pData is
        // only written after a successful reply.
        std::memset(buffer.data() + DataOffset, ReadFill, request.u32DataLength);
    } else if (writes && request.pData != nullptr) {
        buffer.putBytes(DataOffset, request.pData, request.u32DataLength);
    }

    uint32_t lowLevelStatus = 0;
    // All three must hold: the ioctl succeeds, the miniport return code is 0, and completion dword
    // 3 is 0 from bit 17 up. Bit 17 up is the NVMe status field, so the phase tag in bit 16 and
    // the lower bits are not tested.
    const bool ok = SendMiniportRequest(node, buffer, lowLevelStatus) &&
                    buffer.get32(MiniportReturnCodeOffset) == 0 &&
                    (buffer.get32(CompletionStatusDwordOffset) >> 17) == 0;
    if (ok && ReadsData(direction) && request.pData != nullptr) {
        // The driver returns the buffer up to the last byte the drive moved.
        const uint32_t returned = buffer.get32(ReturnBufferLengthOffset);
        // Example: a return length of 1176 gives 1176 − 152 = 1024 bytes to copy, capped at the
        // data length. A return length of 152 or less copies nothing.
        const uint32_t moved =
            returned > DataOffset ? std::min<uint32_t>(returned - DataOffset, request.u32DataLength) : 0;
        buffer.getBytes(DataOffset, request.pData, moved);
        if (transferred != nullptr) {
            *transferred = moved;
        }
    }
    return ok;
}

}  // namespace Core::SysMod
