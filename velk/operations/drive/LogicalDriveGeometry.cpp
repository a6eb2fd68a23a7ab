// PLACEHOLDER (lead): the logical-drive read's geometry and spare status. Bodies to be written.
#include "velk/operations/drive/ReadLogicalDriveInfo.h"

namespace Operations {

void ReadLogicalDriveInfo::PublishGeometry(Schema::LogicalDrive& /*drive*/, ConfigReply /*reply*/) {}

void ReadLogicalDriveInfo::PublishSpareStatus(Schema::LogicalDrive& /*drive*/, StatusReply /*reply*/) {}

}  // namespace Operations
