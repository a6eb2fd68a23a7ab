// One SCSI command carried by a transport: finds the addressed logical unit,
// applies an injected fault, runs the command and records it. Shared by every
// transport whose envelope carries a CDB.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sim/faults.h"
#include "sim/request_log.h"
#include "sim/scsi.h"
#include "sim/topology.h"

namespace sim {

struct ScsiDelivery {
    uint32_t systemError = 0;  // the command never completed
    scsi::Result result;
    // Bytes the answer claims beyond those it holds (an injected long answer).
    uint32_t overstatement = 0;
    // Bytes an injected short answer kept from moving: taken off the end of
    // the data out before the target saw it (the target kept only the
    // rest), or off the data in once the caller's buffer had capped it.
    uint32_t dataOutCut = 0;
    uint32_t dataInCut = 0;
    // The injected fault applied, for the transport's own part of it (a
    // driver return code, a command status): the device was not asked.
    std::optional<FaultAction> fault;

    // The data in that reaches a buffer of `capacity` bytes.
    std::vector<uint8_t> dataInUpTo(size_t capacity) const;
};

// `kind` is the envelope's, for the faults it can report.
ScsiDelivery deliverScsi(const DeviceObject& object, RequestKind kind, const char* transport, ScsiAddress address,
                         scsi::Command command, RequestRecord& record);

// The same for a logical unit a controller or port found by an address of
// its own (a SAS address, a controller's device address): `targetText` names
// it in the request log and the fault table.
ScsiDelivery deliverScsiTo(const DeviceObject& object, RequestKind kind, const char* transport, std::string targetText,
                           Adapter::Lookup found, scsi::Command command, RequestRecord& record);

// An injected short answer on data going to a device: that many bytes come
// off its end (no more than it holds); the record keeps what reaches the
// device and, as the residual, the bytes that do not. Answers that count.
// A device that does not notice (`unnoticed`) is given the data at its whole
// length, zeros in place of the bytes cut.
uint32_t cutDataOut(const std::optional<FaultAction>& fault, std::vector<uint8_t>& data, RequestRecord& record);

// Data coming back: what fits `capacity`, less `cut` bytes of its end.
std::vector<uint8_t> cappedThenCut(const std::vector<uint8_t>& data, size_t capacity, size_t cut);

// What every transport makes of a fault before any device answers: a delay
// or a hang on the clock, or a system error. True when the request ends
// there with `*error`.
bool faultEndsRequest(const FaultAction& fault, uint32_t* error);

} // namespace sim
