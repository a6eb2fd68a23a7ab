#include "sim/ciss_background_activity.h"

namespace sim {
namespace {

constexpr uint8_t kPause = 0x98;
constexpr uint8_t kResume = 0x99;

} // namespace

bool CissBackgroundActivity::take(const std::vector<uint8_t>& cdb) {
    const uint8_t opcode = cdb[6];
    if (opcode != kPause && opcode != kResume) {
        return false;
    }
    const bool hotPlug = (cdb[5] & 0x01) != 0;
    if (opcode == kPause) {
        ++pauseDepth;
        hotPlugPaused = hotPlugPaused || hotPlug;
    } else if (pauseDepth == 0) {
        ++unmatchedResumes;
    } else {
        --pauseDepth;
        hotPlugPaused = hotPlugPaused && !hotPlug;
    }
    return true;
}

} // namespace sim
