// NVMe pass-through ("NvmeMini" signature of IOCTL_SCSI_MINIPORT): one admin
// command for the adapter's NVMe drive, its completion entry and data in
// the same buffer.
#pragma once

#include "sim/device_control.h"
#include "sim/request_log.h"

namespace sim {

ControlReply answerNvmeMini(const ControlRequest& request, RequestRecord& record);
bool isNvmeCommandName(const std::string& name);

} // namespace sim
