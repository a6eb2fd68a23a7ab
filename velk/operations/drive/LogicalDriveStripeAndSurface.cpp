// PLACEHOLDER (lead): the logical-drive read's full-stripe size, parity initialisation and surface analysis. Bodies to be written.
#include "velk/operations/drive/ReadLogicalDriveInfo.h"

namespace Operations {

void ReadLogicalDriveInfo::PublishFullStripeSize(Schema::LogicalDrive& /*drive*/, ConfigReply /*reply*/) {}

void ReadLogicalDriveInfo::PublishSurfaceStatus(Schema::LogicalDrive& /*drive*/, SurfaceReply /*reply*/) {}

}  // namespace Operations
