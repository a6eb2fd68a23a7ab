#pragma once
// Whether the library understands the controller's configured logical
// drives: their RAID-level bytes must not go beyond what it knows.

#include <cstdint>

#include "velk/core/DeviceOperation.h"
#include "velk/schema/ArrayController.h"

namespace Operations {

// Reads SENSE LOGICAL DRIVE CONFIGURATION for logical drives 0 upward until
// `count` configured drives were seen or the controller's logical-drive
// limit is reached (a failed read counts as an unconfigured drive). At the
// first configured drive whose RAID level is above 16 it sets the controller
// state "needs an updated storage library" and answers false.
bool CheckLogicalDriveConfigurations(Core::DeviceOperation& operation, Schema::ArrayController& controller,
                                     uint16_t count);

}  // namespace Operations
