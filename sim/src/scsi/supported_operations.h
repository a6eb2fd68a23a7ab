// REPORT SUPPORTED OPERATION CODES answered from a logical unit's command
// rows.
#pragma once

#include <cstdint>
#include <functional>
#include <span>

#include "sim/scsi_logical_unit.h"

namespace sim::scsi {

// Whether the unit carries out an operation code and service action that
// its rows take.
using SupportsOperation = std::function<bool(uint8_t opcode, uint8_t serviceAction)>;

// Reporting options 1 (one command without service action) and 2 (one
// command with service action) in the one-command format, whose usage data
// is the row's mask. The other options (the list of all commands) are
// refused.
Result reportSupportedOperationCodes(std::span<const CommandRow> rows, const Command& command,
                                     const SupportsOperation& supports);

} // namespace sim::scsi
