/*
 * Gives the shared steps for requests a driver answers itself. adapterFault names the adapter as
 * the target, asks the fault registry about the request and turns a hit into a system error.
 * shortenReply trims a reply when the fault is a short answer.
 */
#include "adapter_request.h"

#include <algorithm>

#include "platform/types.h"
#include "scsi_exchange.h"

namespace sim {

std::optional<FaultAction> adapterFault(const ControlRequest& request, RequestKind kind, const char* transport,
                                        std::string command, RequestRecord& record, uint32_t* error) {
    record.target = request.object.adapter->name();
    record.command = std::move(command);
    std::optional<FaultAction> fault = faults().onRequest(
        FaultSubject{kind, request.object.name, transport, record.target, record.target, record.command, std::nullopt});
    if (fault) {
        record.fault = describe(*fault);
        // Busy becomes ERROR_BUSY here; every other kind goes to faultEndsRequest.
        if (fault->kind == FaultAction::Kind::Busy) {
            *error = ERROR_BUSY;
        } else {
            faultEndsRequest(*fault, error);
        }
    }
    return fault;
}

void shortenReply(const std::optional<FaultAction>& fault, std::vector<uint8_t>& output) {
    if (fault && fault->kind == FaultAction::Kind::ShortAnswer) {
        // The cut is capped at the reply's size: a 20-byte cut of an 8-byte reply leaves it empty.
        output.resize(output.size() - std::min<size_t>(output.size(), fault->bytes));
    }
}

} // namespace sim
