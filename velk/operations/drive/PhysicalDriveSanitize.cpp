// PLACEHOLDER (lead): the physical-drive read's sanitize support and erase state. Bodies to be written.
#include "velk/operations/drive/ReadPhysicalDriveInfo.h"

#include "velk/commands/Sanitize.h"

namespace Operations {

void ReadPhysicalDriveInfo::PublishSanitizeSupport(DriveVisit& /*visit*/, Sanitize& /*sanitize*/) {}

void ReadPhysicalDriveInfo::PublishDriveEraseProgress(DriveVisit& /*visit*/, Sanitize& /*sanitize*/) {}

void ReadPhysicalDriveInfo::PublishControllerEraseProgress(DriveVisit& /*visit*/) {}

}  // namespace Operations
