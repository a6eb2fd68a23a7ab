#pragma once
// The erase progress of a logical drive, from the logical-drive words of the
// controller's erase progress reply.

#include "velk/commands/ControllerRecords.h"
#include "velk/core/CopyPtr.h"
#include "velk/schema/LogicalDrive.h"

namespace Operations {

// Publishes the drive's erase status and, while it is queued or erasing, the
// erase pattern and percent complete. A reply without a word for the drive
// (its valid length 4 or less, the drive number not below the word count,
// or the word outside the reply) publishes nothing.
void PublishLogicalDriveEraseProgress(Schema::LogicalDrive& drive, const Common::copy_ptr<_ERASE_STATE>& reply);

}  // namespace Operations
