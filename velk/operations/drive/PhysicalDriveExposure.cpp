// PLACEHOLDER (lead): the physical-drive read's exposure to the host and MNP statistics. Bodies to be written.
#include "velk/operations/drive/ReadPhysicalDriveInfo.h"

namespace Operations {

void ReadPhysicalDriveInfo::PublishDriveExposure(DriveVisit& /*visit*/) {}

void ReadPhysicalDriveInfo::PublishMnpStatistics(DriveVisit& /*visit*/) {}

}  // namespace Operations
