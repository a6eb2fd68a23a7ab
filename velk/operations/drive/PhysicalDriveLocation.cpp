// PLACEHOLDER (lead): the physical-drive read's port mode, location and paths. Bodies to be written.
#include "velk/operations/drive/ReadPhysicalDriveInfo.h"

namespace Operations {

void ReadPhysicalDriveInfo::PublishPortMode(DriveVisit& /*visit*/) {}

void ReadPhysicalDriveInfo::PublishLocation(DriveVisit& /*visit*/) {}

void ReadPhysicalDriveInfo::PublishMultiDomainPaths(DriveVisit& /*visit*/) {}

void ReadPhysicalDriveInfo::PublishMultiDomainStatus(DriveVisit& /*visit*/) {}

}  // namespace Operations
