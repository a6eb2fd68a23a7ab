#pragma once
// The default stripe sizes a controller offers for each RAID level, and the
// two switches that widen its maximum sizes, by name code or firmware family.
// The first row that matches a controller is its row; the last row matches
// every controller.

#include <cstddef>

namespace Operations {

struct RaidStripeSizeRow {
    const char* nameCode;        // matches this name code; null: tested by family
    const char* families[4];     // matches any of these families (null-padded)
    // Default texts: RAID 0, RAID 1 (and triple mirror), RAID 10 (and its
    // triple mirror), RAID 5, RAID 6, RAID 50, RAID 60.
    const char* raid0;
    const char* raid1;
    const char* raid10;
    const char* raid5;
    const char* raid6;
    const char* raid50;
    const char* raid60;
    bool wide;   // parity maximums of 512 when the controller gives none
    bool large;  // mirror and stripe maximum of 2048
};

extern const RaidStripeSizeRow RaidStripeSizeRows[];
extern const std::size_t RaidStripeSizeRowCount;

}  // namespace Operations
