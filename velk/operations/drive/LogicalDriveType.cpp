// PLACEHOLDER (lead): the logical-drive read's type and split-mirror role. Bodies to be written.
#include "velk/operations/drive/ReadLogicalDriveInfo.h"

namespace Operations {

void ReadLogicalDriveInfo::PublishLogicalDriveType(Schema::LogicalDrive& /*drive*/) {}

}  // namespace Operations
