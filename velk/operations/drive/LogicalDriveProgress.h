#pragma once
// How far a logical drive has come in a rebuild or an expansion, from its
// status reply and the block counts its configuration read published. The
// logical-drive read and the on-demand progress read share it.

#include <cstdint>

#include "velk/commands/DriveMapInstances.h"
#include "velk/commands/LogicalDriveTraits.h"
#include "velk/core/AttributeSource.h"
#include "velk/core/CopyPtr.h"
#include "velk/system/BMICDevice.h"

namespace Operations {

using LogicalDriveStatusReply = Common::copy_ptr<_LOGICAL_DRIVE_STATUS>;
// The physical drives of a rebuild: 16 bytes at 811 up to 128 drives, else
// one bit per drive at the offset held in bytes 1006-1007.
using RebuildDriveMap = DriveMaps::LogicalDriveStatusMap490;

// The blocks still to rebuild or expand: bytes 421-424, or the 64-bit count
// at 988-995 when those read 0xFFFFFFFF and the count is not 0.
uint64_t BlocksLeft(const LogicalDriveStatusReply& status);

// The percent of a reference count of blocks done with `left` still to do,
// the count read from the drive's attribute `reference`. False, and nothing
// to publish, when the count is absent, 0 or negative; blocks left above the
// count give 0.
bool PercentDone(const Core::AttributeSource& drive, const char* reference, uint64_t left, double& percent);

// How far the drive is from its fault tolerance being restored: needed
// drives (ATTR_NAME_DRIVES_FOR_FAULT_TOLERANCE) of which `rebuilding` are
// still in the rebuild, the rebuild `percent` done. False when the drive
// needs none or more drives are being rebuilt than it needs.
bool FaultTolerancePercent(const Core::AttributeSource& drive, uint64_t rebuilding, double percent, double& result);

// The number of drives in the rebuild map; false when the map does not lie
// inside the reply.
bool CountRebuildDrives(BMICDevice& controller, const LogicalDriveStatusReply& status, uint64_t& count);

}  // namespace Operations
