#pragma once
// The data offset and blocks per drive of a logical drive's configuration
// reply, read whatever the reply's length.

#include <cstdint>

#include "velk/operations/drive/ReadLogicalDriveInfo.h"

namespace Operations {

struct LogicalDriveBlockCounts {
    uint64_t dataOffset = 0;
    uint64_t blocksPerDrive = 0;
};

// Schema::LogicalDrive::GetBlockCounts of the reply; a reply shorter than the
// configuration record reads as zero past its end.
LogicalDriveBlockCounts ReadBlockCounts(Schema::LogicalDrive& drive, const ReadLogicalDriveInfo::ConfigReply& config);

}  // namespace Operations
