// The AACAPI requests ("AACAPI" signature of IOCTL_SCSI_MINIPORT) of a SIS
// controller's driver: its probe requests, the one-byte controller request,
// and SCSI pass-through, which also carries the CSMI tunnel of controller
// command 0x68.
#pragma once

#include "sim/device_control.h"
#include "sim/request_log.h"

namespace sim {

ControlReply answerAacapi(const ControlRequest& request, RequestRecord& record);
bool isAacapiCommandName(const std::string& name);
// What the request log and faults call the pass-through that carries a CSMI buffer.
constexpr const char* kTunnelCommand = "CSMI TUNNEL";

} // namespace sim
