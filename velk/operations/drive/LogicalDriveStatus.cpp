// PLACEHOLDER (lead): the logical-drive read's status, encryption and progress. Bodies to be written.
#include "velk/operations/drive/ReadLogicalDriveInfo.h"

namespace Operations {

void ReadLogicalDriveInfo::PublishStatusInfo(Schema::LogicalDrive& /*drive*/, StatusReply /*reply*/) {}

void ReadLogicalDriveInfo::PublishMemberDriveRebuildStatus(Common::shared_ptr<Core::Device> /*controller*/,
                                                            uint16_t /*driveNumber*/,
                                                            Common::copy_ptr<unsigned char> /*rebuildMap*/) {}

}  // namespace Operations
