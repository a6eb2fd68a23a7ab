// Names of SCSI operations, as the request log and the fault table use them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace sim::scsi {

// "INQUIRY", "READ CAPACITY(16)", …; "0x" and two hex digits for others.
std::string operationName(const std::vector<uint8_t>& cdb);

} // namespace sim::scsi
