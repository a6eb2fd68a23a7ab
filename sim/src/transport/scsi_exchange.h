// One SCSI command carried by a transport: finds the addressed logical unit,
// applies an injected fault, runs the command and records it. Shared by every
// transport whose envelope carries a CDB.
#pragma once

#include <cstdint>

#include "sim/request_log.h"
#include "sim/scsi.h"
#include "sim/topology.h"

namespace sim {

struct ScsiDelivery {
    uint32_t systemError = 0;  // the command never completed
    scsi::Result result;
    // Bytes the answer claims beyond those it holds (an injected long answer).
    uint32_t overstatement = 0;
};

ScsiDelivery deliverScsi(const DeviceObject& object, const char* transport, ScsiAddress address,
                         scsi::Command command, RequestRecord& record);

} // namespace sim
