// PLACEHOLDER (lead): the physical-drive read's identity, sizes, firmware, creating controller and boot target. Bodies to be written.
#include "velk/operations/drive/ReadPhysicalDriveInfo.h"

namespace Operations {

void ReadPhysicalDriveInfo::PublishDriveUniqueId(DriveVisit& /*visit*/) {}

void ReadPhysicalDriveInfo::PublishIdentity(DriveVisit& /*visit*/) {}

void ReadPhysicalDriveInfo::PublishUnsupportedConfigMember(DriveVisit& /*visit*/) {}

void ReadPhysicalDriveInfo::PublishRapidParityInitialization(DriveVisit& /*visit*/) {}

void ReadPhysicalDriveInfo::PublishCreatingControllerInfo(DriveVisit& /*visit*/) {}

void ReadPhysicalDriveInfo::PublishBootTarget(DriveVisit& /*visit*/) {}

}  // namespace Operations
