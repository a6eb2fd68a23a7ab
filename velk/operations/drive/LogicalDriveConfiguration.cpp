// PLACEHOLDER (lead): the logical-drive read's configuration attributes. Bodies to be written.
#include "velk/operations/drive/ReadLogicalDriveInfo.h"

namespace Operations {

void ReadLogicalDriveInfo::PublishConfigurationInfo(Schema::LogicalDrive& /*drive*/, ConfigReply /*reply*/) {}

}  // namespace Operations
