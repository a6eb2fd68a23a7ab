/*
 * Builds and sends IOCTL_SCSI_MINIPORT requests in a buffer that holds a header followed by the
 * payload, and checks that a reply came whole. FillMiniportHeader is meant to run before
 * SendMiniportRequest. The send uses one buffer for input and output, so the reply overwrites the
 * request, header included.
 */
#include "velk/system/MiniportRequest.h"

#include "velk/system/DeviceControl.h"

#include "platform/miniport.h"

#include <algorithm>
#include <cstring>

namespace Core::SysMod {

namespace {

constexpr std::size_t PayloadLengthOffset = 24;

}  // namespace

void FillMiniportHeader(RequestBuffer& buffer, const char* signature, uint32_t timeout, uint32_t controlCode)
{
    // The default payload length is everything past the header, so the buffer must be at least
    // MiniportHeaderSize or the unsigned subtraction wraps.
    FillMiniportHeader(buffer, signature, timeout, controlCode,
                       static_cast<uint32_t>(buffer.size() - MiniportHeaderSize));
}

void FillMiniportHeader(RequestBuffer& buffer, const char* signature, uint32_t timeout, uint32_t controlCode,
                        uint32_t length)
{
    buffer.put32(0, MiniportHeaderSize);
    // The signature field is 8 bytes; zeroing it first pads a shorter signature, and at most 8
    // characters are copied, with no terminator.
    std::memset(buffer.data() + 4, 0, 8);
    buffer.putBytes(4, signature, strnlen(signature, 8));
    buffer.put32(12, timeout);
    buffer.put32(16, controlCode);
    buffer.put32(MiniportReturnCodeOffset, 0);
    buffer.put32(PayloadLengthOffset, length);
}

bool SendMiniportRequest(const NodeHandle& node, RequestBuffer& buffer, uint32_t& lowLevelStatus)
{
    // The whole buffer goes in as input, and the whole buffer is the room for the reply.
    return SendMiniportRequest(node, buffer, static_cast<uint32_t>(buffer.size()), lowLevelStatus);
}

bool SendMiniportRequest(const NodeHandle& node, RequestBuffer& buffer, uint32_t inputSize, uint32_t& lowLevelStatus,
                         uint32_t* bytesReturned)
{
    DWORD returned = 0;
    const bool ok = DeviceControl(node.handle, IOCTL_SCSI_MINIPORT, buffer.data(), inputSize, buffer.data(),
                                  static_cast<DWORD>(buffer.size()), &returned, lowLevelStatus, DeviceControlTries);
    if (bytesReturned != nullptr) {
        *bytesReturned = returned;
    }
    return ok;
}

bool MiniportReplyWhole(const RequestBuffer& buffer, uint32_t bytesReturned)
{
    if (bytesReturned < MiniportHeaderSize) {
        return false;
    }
    // The payload length is read from the reply, since the reply has overwritten the header the
    // request carried.
    const std::size_t given = MiniportHeaderSize + std::size_t{buffer.get32(PayloadLengthOffset)};
    // The reply must hold the header plus the payload it announces, capped at the buffer's size.
    // For example, a 600-byte buffer whose reply announces 700 bytes in all needs 600 bytes
    // returned.
    return bytesReturned >= std::min(buffer.size(), given);
}

}  // namespace Core::SysMod
