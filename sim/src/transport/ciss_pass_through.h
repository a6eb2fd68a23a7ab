// The controller pass-through of the CISS driver ("BRLCISS"): a command
// block for the controller or for a device behind it, named by its 8-byte
// device address, with the controller's command status coming back.
#pragma once

#include "sim/device_control.h"
#include "sim/request_log.h"

namespace sim {

ControlReply answerCissPassThrough(const ControlRequest& request, RequestRecord& record);
// The names of the driver's own requests (its rescan, a malformed request);
// the commands it passes on go by their operation's name.
bool isCissDriverCommandName(const std::string& name);

} // namespace sim
