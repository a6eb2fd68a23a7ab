// A transport decodes the envelope of one Windows interface, hands the
// command inside to a target and writes the outcome back into the envelope.
// Adding an interface is adding a transport and listing it in transports.cpp.
#pragma once

#include "sim/device_control.h"
#include "sim/request_log.h"

namespace sim {

class Transport {
public:
    virtual ~Transport() = default;
    virtual const char* name() const = 0;
    virtual uint32_t controlCode() const = 0;
    // Fills the record's command, target, transfer and outcome fields.
    virtual ControlReply handle(const ControlRequest& request, RequestRecord& record) const = 0;
};

// The transport of a control code, or null.
const Transport* transportFor(uint32_t controlCode);

// What a controller's deferred-update engine records its drive commands
// under, and the names of its steps that are no command.
constexpr const char* kDeferredUpdateTransport = "DEFERRED_UPDATE";
constexpr const char* kDeferredUpdateSleep = "SLEEP";
constexpr const char* kDeferredUpdateReset = "BUS DEVICE RESET";

// Whether faults can hit requests by this transport name: a transport's own,
// a miniport driver's signature (a miniport request goes by it) or the
// deferred-update engine's.
bool isFaultTransport(const std::string& name);

} // namespace sim
