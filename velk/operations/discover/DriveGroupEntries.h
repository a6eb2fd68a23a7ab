#pragma once
// What MIRROR DRIVE PAIR INFO says of the data drives of a logical drive's
// array: for each data drive, in ascending device number, its 16-bit entry
// (entry i at byte 2 x i): the device number of its mirror partner, or the
// number of the group it belongs to, as the RAID level lays them out.

#include <cstdint>
#include <optional>
#include <vector>

namespace Schema {
class LogicalDrive;
}

namespace Operations {

struct DriveGroupEntry {
    uint16_t drive;
    uint16_t entry;
};

// Sends MIRROR DRIVE PAIR INFO for the logical drive (through its BMIC side,
// with the command layer's retries, no status published). Empty when no
// array lies above the drive, the send fails, or a data drive's entry lies
// past the reply: the logical drive then gets no group.
std::optional<std::vector<DriveGroupEntry>> ReadDriveGroupEntries(Schema::LogicalDrive& logicalDrive);

}  // namespace Operations
