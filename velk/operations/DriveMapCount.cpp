#include "velk/operations/DriveMapCount.h"

#include <cstddef>

#include "velk/commands/DriveMap.h"

namespace Operations {

uint64_t CountDrives(const DriveMap& map) {
    uint64_t count = 0;
    const size_t bits = map.GetSize() * 8;
    for (size_t index = 0; index < bits; ++index) {
        if (map.IsBitSet(index)) ++count;
    }
    return count;
}

}  // namespace Operations
