// PLACEHOLDER (lead): the physical-drive read's interface, protocol, media type and write-buffer modes. Bodies to be written.
#include "velk/operations/drive/ReadPhysicalDriveInfo.h"

namespace Operations {

void ReadPhysicalDriveInfo::PublishInterfaceAttributes(DriveVisit& /*visit*/) {}

void ReadPhysicalDriveInfo::PublishWriteBufferModes(DriveVisit& /*visit*/) {}

}  // namespace Operations
