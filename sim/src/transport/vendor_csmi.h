// The CSMI probes a RAID controller's own driver answers under its
// signature "BRLCSMI": driver information, the controller configuration in
// the driver's 168-byte form, and the controller status.
#pragma once

#include "sim/device_control.h"
#include "sim/request_log.h"

namespace sim {

ControlReply answerVendorCsmi(const ControlRequest& request, RequestRecord& record);
bool isVendorCsmiCommandName(const std::string& name);

} // namespace sim
