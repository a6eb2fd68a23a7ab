#pragma once
// Set arithmetic on drive maps of one controller. Each step runs over the
// shorter of the two maps; bits beyond it are left as they are.

class DriveMap;

namespace Operations {

// target |= source
void AddDrives(DriveMap& target, const DriveMap& source);
// target &= ~source
void RemoveDrives(DriveMap& target, const DriveMap& source);
// Whether the map names any drive.
bool HasDrives(const DriveMap& map);
// Whether the two maps name a drive in common.
bool ShareDrives(const DriveMap& first, const DriveMap& second);

}  // namespace Operations
