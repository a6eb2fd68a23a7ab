#pragma once
// How many drives a drive map names.

#include <cstdint>

class DriveMap;

namespace Operations {

// The set bits among the map's 8 x size bits (bit i of byte i / 8 stands
// for drive i).
uint64_t CountDrives(const DriveMap& map);

}  // namespace Operations
