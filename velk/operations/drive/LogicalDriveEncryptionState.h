#pragma once
// The encryption state of a logical drive under a controller with encryption
// enabled, from its status reply and a second read of its configuration.

#include "velk/commands/LogicalDriveTraits.h"
#include "velk/core/CopyPtr.h"
#include "velk/schema/LogicalDrive.h"

namespace Operations {

// Publishes whether the drive is encrypted and, for an encrypted drive that is no SSD cache volume, its key
// and rekey flags and, from a long enough reply, its data key state.
void PublishLogicalDriveEncryption(Schema::LogicalDrive& drive, const Common::copy_ptr<_LOGICAL_DRIVE_STATUS>& status);

// Removes every attribute PublishLogicalDriveEncryption publishes.
void RemoveLogicalDriveEncryption(Schema::LogicalDrive& drive);

}  // namespace Operations
