// Injected faults on a request a miniport driver answers itself (a probe, an
// SMP request to an expander, an NVMe command): the delay or hang on the
// clock, and what ends the request there.
#pragma once

#include <cstdint>
#include <optional>

#include "miniport_buffer.h"
#include "sim/faults.h"
#include "sim/request_log.h"

namespace sim {

struct DriverFault {
    std::optional<FaultAction> action;   // the fault applied, when one was
    uint32_t systemError = 0;            // the call fails with it
    std::optional<uint32_t> returnCode;  // the driver answers with it and asks no device
};

// Matches the request, notes the fault in the record and applies its delay;
// a busy fault fails the request with ERROR_BUSY.
DriverFault driverFault(const FaultSubject& subject, RequestRecord& record);

// The answered buffer of a request the driver answers itself; an injected
// short answer returns that many bytes fewer of its payload's end, where
// the caller's buffer keeps its own. The record's data in is the payload
// that came back, its residual the payload's bytes that did not.
std::vector<uint8_t> ownReply(MiniportBuffer& buffer, const std::optional<FaultAction>& fault, RequestRecord& record);

} // namespace sim
