// Names of SCSI operations, as the request log and the fault table use them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace sim::scsi {

// "INQUIRY", "READ CAPACITY(16)", …; "0x" and two hex digits for others.
std::string operationName(const std::vector<uint8_t>& cdb);
// Whether operationName gives `name` for some command.
bool isOperationName(const std::string& name);

} // namespace sim::scsi
