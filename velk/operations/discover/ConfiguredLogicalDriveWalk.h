#pragma once
// The walk over a controller's configured logical drives that array and
// physical-drive discovery share: SENSE LOGICAL DRIVE CONFIGURATION, then
// SENSE LOGICAL DRIVE STATUS, for numbers 0, 1, 2, ... while the result
// still succeeds, the number is below the controller's logical-drive limit
// and fewer logical drives than the identify data reports have been counted.

#include <cstdint>
#include <functional>

#include "velk/commands/LogicalDriveTraits.h"
#include "velk/core/CopyPtr.h"
#include "velk/core/OperationReturn.h"

class BMICDevice;

namespace Operations {

using LogicalDriveConfig = Common::copy_ptr<_LOGICAL_DRIVE_CONFIG>;
using LogicalDriveStatus = Common::copy_ptr<_LOGICAL_DRIVE_STATUS>;

// Given a number and its two replies, answers whether it counts as found.
using LogicalDriveVisit = std::function<bool(uint16_t number, LogicalDriveConfig& config, LogicalDriveStatus& status)>;

// Both reads go through the status-publishing send into the result; a failed
// one skips the number, and the failure ends the walk.
void WalkConfiguredLogicalDrives(BMICDevice& controller, uint16_t configured, Core::OperationReturn& result,
                                 const LogicalDriveVisit& visit);

// The 16-bit field at 10 of a configuration reply: zero when the number
// holds no logical drive.
bool IsConfigured(const LogicalDriveConfig& config);
// Byte 57, bit 1: the logical drive has an original configuration (0x55).
bool HasOriginalConfiguration(const LogicalDriveConfig& config);
// SENSE ORIGINAL LOGICAL DRIVE CONFIGURATION through the status-publishing
// send; the reply, zero-filled when the send failed.
LogicalDriveConfig ReadOriginalConfiguration(BMICDevice& controller, uint16_t number, Core::OperationReturn& result);

}  // namespace Operations
