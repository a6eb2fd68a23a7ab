// PLACEHOLDER (lead): the logical-drive read's cache information. Bodies to be written.
#include "velk/operations/drive/ReadLogicalDriveInfo.h"

namespace Operations {

void ReadLogicalDriveInfo::PublishCacheInfo(Schema::LogicalDrive& /*drive*/, ConfigReply /*reply*/) {}

}  // namespace Operations
