#pragma once
// The number of configured logical drives the identify data reports.

#include <cstdint>

#include "velk/schema/ArrayController.h"

namespace Operations {

// Identify byte 0, or the 16-bit value at byte 154 when byte 0 is 255.
uint16_t ConfiguredLogicalDriveCount(const Schema::ArrayController::IdentifyReply& identify);

}  // namespace Operations
