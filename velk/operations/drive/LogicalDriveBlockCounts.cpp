/*
 * Reads a logical drive's data offset and blocks per drive through
 * Schema::LogicalDrive::GetBlockCounts. A reply holding a whole configuration record is passed as
 * is; any other reply is first copied into a zero-filled record of full size.
 */
#include "velk/operations/drive/LogicalDriveBlockCounts.h"

#include <algorithm>
#include <cstring>

namespace Operations {

LogicalDriveBlockCounts ReadBlockCounts(Schema::LogicalDrive& drive, const ReadLogicalDriveInfo::ConfigReply& config)
{
    LogicalDriveBlockCounts counts;
    if (config.bytes() != nullptr && config.byte_size() >= sizeof(_LOGICAL_DRIVE_CONFIG)) {
        drive.GetBlockCounts(*config, counts.dataOffset, counts.blocksPerDrive);
        return counts;
    }
    // A null or short reply becomes a full record whose fields past the reply's end read as zero.
    ReadLogicalDriveInfo::ConfigReply whole = ReadLogicalDriveInfo::ConfigReply::ZeroFilled(sizeof(_LOGICAL_DRIVE_CONFIG));
    if (config.bytes() != nullptr) {
        std::memcpy(whole.bytes(), config.bytes(), std::min(config.byte_size(), whole.byte_size()));
    }
    drive.GetBlockCounts(*whole, counts.dataOffset, counts.blocksPerDrive);
    return counts;
}

}  // namespace Operations
