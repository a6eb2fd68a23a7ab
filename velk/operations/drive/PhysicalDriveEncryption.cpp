// PLACEHOLDER (lead): the physical-drive read's authentication and encryption state. Bodies to be written.
#include "velk/operations/drive/ReadPhysicalDriveInfo.h"

namespace Operations {

void ReadPhysicalDriveInfo::PublishAuthenticationStatus(DriveVisit& /*visit*/) {}

void ReadPhysicalDriveInfo::PublishEncryptionState(DriveVisit& /*visit*/) {}

}  // namespace Operations
