#include "driver_fault.h"

#include <algorithm>

#include "platform/types.h"
#include "scsi_exchange.h"

namespace sim {

DriverFault driverFault(const FaultSubject& subject, RequestRecord& record) {
    DriverFault f;
    f.action = faults().onRequest(subject);
    if (!f.action) {
        return f;
    }
    record.fault = describe(*f.action);
    if (f.action->kind == FaultAction::Kind::Busy) {
        f.systemError = ERROR_BUSY;  // the driver turns the request away
    } else if (!faultEndsRequest(*f.action, &f.systemError) && f.action->kind == FaultAction::Kind::ReturnCode) {
        f.returnCode = f.action->error;
    }
    return f;
}

std::vector<uint8_t> ownReply(MiniportBuffer& buffer, const std::optional<FaultAction>& fault, RequestRecord& record) {
    const size_t payload = buffer.payloadLength();
    const size_t cut = fault && fault->kind == FaultAction::Kind::ShortAnswer ? std::min<size_t>(fault->bytes, payload) : 0;
    std::vector<uint8_t> reply = std::move(buffer.bytes());
    if (cut != 0) {
        // The reply ends that many bytes before its payload's end, whatever
        // room the caller's buffer has past it.
        reply.resize(MiniportBuffer::kHeader + payload - cut);
    }
    // The log shows the payload as far as it reached the caller.
    const size_t end = std::min(reply.size(), MiniportBuffer::kHeader + payload);
    const auto first = reply.begin() + static_cast<std::ptrdiff_t>(std::min(reply.size(), MiniportBuffer::kHeader));
    record.dataIn = Payload::of({first, reply.begin() + static_cast<std::ptrdiff_t>(end)});
    record.residual = static_cast<uint32_t>(payload - (end - std::min(end, MiniportBuffer::kHeader)));
    return reply;
}

} // namespace sim
