// The CSMI requests ("CSMIALL" and "CSMISAS" signatures) of IOCTL_SCSI_MINIPORT,
// answered by the adapter's CSMI port: the driver information, controller
// configuration and status probes, phy information, SSP and SMP
// pass-through, and the pause and resume of background activity.
#pragma once

#include "sim/device_control.h"
#include "sim/request_log.h"

namespace sim {

ControlReply answerCsmi(const ControlRequest& request, RequestRecord& record);
bool isCsmiCommandName(const std::string& name);
// The requests the port answers itself, and the only ones logged under their
// CSMI name that faults can hit: pass-through is logged under the command or
// SMP function it carries, and a request the port does not know is refused
// before any fault.
bool isCsmiOwnRequestName(const std::string& name);

} // namespace sim
