// Requests an adapter's driver answers itself, with no device behind them
// (a property query, a bus rescan, a driver probe): the record names the
// adapter and the request, and an injected fault may end it first.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "sim/device_control.h"
#include "sim/faults.h"
#include "sim/request_log.h"

namespace sim {

// The fault that hits the request, after its delay; `*error` is set when the
// request ends there with a system error.
std::optional<FaultAction> adapterFault(const ControlRequest& request, RequestKind kind, const char* transport,
                                        std::string command, RequestRecord& record, uint32_t* error);

// An injected short answer on a reply the driver makes itself: it comes back
// that many bytes shorter.
void shortenReply(const std::optional<FaultAction>& fault, std::vector<uint8_t>& output);

} // namespace sim
