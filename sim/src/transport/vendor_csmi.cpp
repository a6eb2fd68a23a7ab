/*
 * Answers CSMI probes sent in a miniport buffer to a CISS controller's driver. The control code in
 * the buffer picks an entry of kProbes. adapterFault is consulted under the probe's name, or "CSMI
 * n" for an unknown code, and it may end the request or force a return code. Otherwise the probe's
 * payload is cleared and filled from the controller's settings, and ownReply builds the reply from
 * the buffer.
 */
#include "vendor_csmi.h"

#include "adapter_request.h"
#include "command_names.h"
#include "driver_fault.h"
#include "miniport_buffer.h"
#include "platform/types.h"
#include "sim/adapter_drivers.h"
#include "sim/ciss_controller.h"
#include "sim/faults.h"

namespace sim {
namespace {

// Fill offsets add P, so P + 0 is the first payload byte after the header.
constexpr size_t P = MiniportBuffer::kHeader;  // reply offsets count from the payload

// Return codes.
constexpr uint32_t kSuccess = 0;
constexpr uint32_t kBadControlCode = 2;
constexpr uint32_t kInvalidParameter = 3;

struct Probe {
    uint32_t code;
    const char* name;
    size_t payload;  // the payload the reply needs
    void (*fill)(const CissControllerSettings& s, MiniportBuffer& b);
};

// The name and the description take 81 bytes each, and the four revision parts follow as 2-byte
// values from offset 162.
void driverInfo(const CissControllerSettings& s, MiniportBuffer& b) {
    b.putText(P + 0, s.driverName, 81);
    b.putText(P + 81, s.driverDescription, 81);
    for (size_t i = 0; i < 4; ++i) {
        b.put(P + 162 + 2 * i, s.driverRevision[i], 2);
    }
}

void configuration(const CissControllerSettings& s, MiniportBuffer& b) {
    b.put(P + 16, s.slot, 2);
    b.put(P + 20, s.bus, 1);
    b.put(P + 21, s.device, 1);
    b.put(P + 22, s.function, 1);
    // The flag is 1 only when a segment is set; the number that follows is 0 when there is none.
    b.put(P + 24, s.segment ? 1 : 0, 2);  // segment valid
    b.put(P + 26, s.segment.value_or(0), 2);
    b.putText(P + 52, s.serial, 81);
}

void status(const CissControllerSettings& s, MiniportBuffer& b) {
    b.put(P + 0, s.status, 4);
    // The failure code is written only for status 2; with any other status those bytes stay zero.
    b.put(P + 8, s.status == 2 ? s.failureCode : 0, 2);
}

const Probe kProbes[] = {
    {1, "CSMI GET DRIVER INFO", 172, driverInfo},
    {2, "CSMI GET CONTROLLER CONFIGURATION", 168, configuration},
    {3, "CSMI GET CONTROLLER STATUS", 36, status},
};

// A request that is no probe is known by its control code.
std::string unknownName(uint32_t code) { return "CSMI " + std::to_string(code); }

} // namespace

bool isVendorCsmiCommandName(const std::string& name) {
    return namedByTableOrNumber(name, kProbes, "CSMI ", unknownName);
}

ControlReply answerVendorCsmi(const ControlRequest& request, RequestRecord& record) {
    const auto controller = driverOf<CissController>(*request.object.adapter);
    // An adapter whose driver is not a CISS controller answers invalid function.
    if (!controller) {
        return ControlReply{ERROR_INVALID_FUNCTION, {}};
    }
    MiniportBuffer buffer(request);
    const Probe* probe = nullptr;
    for (const Probe& p : kProbes) {
        if (p.code == buffer.controlCode()) {
            probe = &p;
        }
    }
    uint32_t error = 0;
    const std::optional<FaultAction> fault =
        adapterFault(request, RequestKind::DriverAnswer, record.transport.c_str(),
                     probe ? probe->name : unknownName(buffer.controlCode()), record, &error);
    if (error != 0) {
        return ControlReply{error, {}};
    }
    // A forced return code goes back in the caller's own buffer, unfilled and without any probe
    // check.
    if (fault && fault->kind == FaultAction::Kind::ReturnCode) {
        buffer.setReturnCode(fault->error);
        return ControlReply{0, std::move(buffer.bytes())};
    }
    if (probe == nullptr) {
        buffer.setReturnCode(kBadControlCode);
    } else if (buffer.payloadLength() < probe->payload) {
        buffer.setReturnCode(kInvalidParameter);
    } else {
        buffer.clear(P, probe->payload);
        probe->fill(controller->settings(), buffer);
        buffer.setReturnCode(kSuccess);
    }
    return ControlReply{0, ownReply(buffer, fault, record)};
}

} // namespace sim
