// A request record as one line of JSON, for the request log file.
#pragma once

#include <string>

#include "sim/request_log.h"

namespace sim {

std::string recordLine(const RequestRecord& record);

} // namespace sim
