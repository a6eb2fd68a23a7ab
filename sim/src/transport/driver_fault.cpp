#include "driver_fault.h"

#include <algorithm>

#include "scsi_exchange.h"

namespace sim {

DriverFault driverFault(const FaultSubject& subject, RequestRecord& record) {
    DriverFault f;
    f.action = faults().onRequest(subject);
    if (!f.action) {
        return f;
    }
    record.fault = describe(*f.action);
    if (!faultEndsRequest(*f.action, &f.systemError) && f.action->kind == FaultAction::Kind::ReturnCode) {
        f.returnCode = f.action->error;
    }
    return f;
}

std::vector<uint8_t> ownReply(MiniportBuffer& buffer, const std::optional<FaultAction>& fault) {
    const size_t cut =
        fault && fault->kind == FaultAction::Kind::ShortAnswer ? std::min<size_t>(fault->bytes, buffer.payloadLength()) : 0;
    std::vector<uint8_t> reply = std::move(buffer.bytes());
    reply.resize(reply.size() - cut);
    return reply;
}

} // namespace sim
