// PLACEHOLDER (lead): the physical-drive read's wear and temperatures. Bodies to be written.
#include "velk/operations/drive/ReadPhysicalDriveInfo.h"

namespace Operations {

void ReadPhysicalDriveInfo::PublishGasGauge(DriveVisit& /*visit*/) {}

void ReadPhysicalDriveInfo::PublishTemperatures(DriveVisit& /*visit*/) {}

}  // namespace Operations
