// A controller's background activity as PAUSE BACKGROUND ACTIVITY (0x98) and
// RESUME BACKGROUND ACTIVITY (0x99) leave it: pauses nest, each resume takes
// one back, and a resume that finds nothing paused is counted. Bit 0 of the
// selector (CDB bytes 2 to 5) pauses or resumes the hot-plug events as well.
#pragma once

#include <cstdint>
#include <vector>

namespace sim {

struct CissBackgroundActivity {
    unsigned pauseDepth = 0;
    unsigned unmatchedResumes = 0;
    bool hotPlugPaused = false;

    // Takes a pause or resume command block; false for another opcode.
    bool take(const std::vector<uint8_t>& cdb);
};

} // namespace sim
