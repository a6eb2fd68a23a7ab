/*
 * Builds the 32-byte adapter descriptor from the adapter's transfer limits and the given bus type,
 * then cuts it to the caller's output capacity. A capacity below 8 bytes gets
 * ERROR_INSUFFICIENT_BUFFER.
 */
#include "adapter_descriptor.h"

#include <algorithm>

#include "miniport_buffer.h"
#include "platform/types.h"

namespace sim {

ControlReply answerAdapterProperty(const Adapter& adapter, uint8_t busType, const ControlRequest& request) {
    constexpr size_t kDescriptor = 32;
    constexpr size_t kHeader = 8;
    constexpr uint32_t kPageSize = 4096;
    if (request.outputCapacity < kHeader) {
        return ControlReply{ERROR_INSUFFICIENT_BUFFER, {}};
    }
    const TransferLimits& limits = adapter.limits();
    MiniportBuffer r(std::vector<uint8_t>(kDescriptor, 0));
    // The version field and the size field both hold the descriptor length, 32.
    r.put(0, kDescriptor, 4);
    r.put(4, kDescriptor, 4);
    // For example, a maximum of 65536 bytes gives 17 pages at offset 12.
    r.put(8, limits.maximumLength, 4);
    // Pages one transfer may span: the length's pages plus one for an
    // unaligned start.
    r.put(12, limits.maximumLength / kPageSize + 1, 4);
    r.put(16, limits.alignmentMask, 4);
    r.put(22, 1, 1);  // command queueing
    r.put(24, busType, 1);
    std::vector<uint8_t> reply = std::move(r.bytes());
    // A capacity of 12 returns only the first 12 bytes: version, size and maximum length.
    reply.resize(std::min<size_t>(reply.size(), request.outputCapacity));
    return ControlReply{0, std::move(reply)};
}

} // namespace sim
