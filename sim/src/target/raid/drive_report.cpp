// The drive-specific parts of a controller's replies: what a physical
// drive's report adds to its identify reply, and the erase-state words of
// SENSE DRIVE ERASE PROGRESS.
#include "sim/ciss_controller.h"

#include <algorithm>

#include "../../scsi/bytes.h"
#include "logical_drive_progress.h"

namespace sim {
namespace {

constexpr size_t kFirstEraseWord = 32;

uint8_t defaultInterfaceCode(CissDeviceType type) {
    switch (type) {
    case CissDeviceType::SataDrive:
        return 1;
    case CissDeviceType::SasDrive:
        return 2;
    default:
        return static_cast<uint8_t>(type);
    }
}

} // namespace

bool CissController::identifyFails(uint16_t number) const {
    std::lock_guard<std::mutex> guard(mutex_);
    const auto found = physical_.find(number);
    return found != physical_.end() && found->second.options.report.identifyFails;
}

void CissController::putDriveReport(uint16_t number, uint16_t rotationRate, std::vector<uint8_t>& identify) const {
    CissDriveReport report;
    CissDeviceType type;
    {
        std::lock_guard<std::mutex> guard(mutex_);
        const auto found = physical_.find(number);
        if (found == physical_.end()) {
            return;  // moved by a restart since its identify was taken
        }
        report = found->second.options.report;
        type = found->second.type;
    }
    if (report.blockLength) {
        scsi::putLittleEndian(identify, 2, *report.blockLength, 2);
    }
    identify[120] = report.interfaceCode.value_or(defaultInterfaceCode(type));
    const uint32_t speed = report.rotationalSpeed.value_or(rotationRate);
    const bool solidState = report.solidState || speed == 1;
    scsi::putLittleEndian(identify, 116, solidState ? 1 : speed, 4);
    scsi::putLittleEndian(identify, 1222, report.extendedFlags | (solidState ? 0x20u : 0u), 2);
    scsi::putLittleEndian(identify, 8, report.risBlocks, 4);  // the blocks the controller keeps for itself
    identify[101] = report.stamped ? 1 : 0;
    identify[102] = report.lastFailureReason;
    identify[103] = report.stateFlags;
    identify[104] = report.conditionFlags;
    identify[107] = static_cast<uint8_t>((report.ncqCapable ? 0x40 : 0) | (report.ncqEnabled ? 0x80 : 0));
    identify[1221] = report.supportCode;
    scsi::putAsciiIfGiven(identify, 1764, report.minimumFirmware, 8);
    std::copy(report.uniqueId.begin(), report.uniqueId.end(), identify.begin() + 2015);
    scsi::putLittleEndian(identify, 1932, report.shingledFlags | (report.writeBufferModes & 0x3Cu), 4);
    scsi::putLittleEndian(identify, 130, report.risStart, 8);
    scsi::putLittleEndian(identify, 138, report.risBlocks, 4);
    identify[1866] = report.sanitizeFlags;
    for (size_t i = 0; i < 3; ++i) {
        scsi::putLittleEndian(identify, 1940 + 2 * i, report.sanitizeTimes[i], 2);
    }
    putDriveHealth(report, identify);
}

// The drive's counters; empty when no physical device has the number.
std::vector<uint8_t> CissController::mnpStatistics(uint16_t number) const {
    std::lock_guard<std::mutex> guard(mutex_);
    const auto found = physical_.find(number);
    return found != physical_.end() ? mnpStatisticsReply(found->second.options.report) : std::vector<uint8_t>{};
}

// Physical drives' words from byte 32 (its offset at byte 0), one per
// device number up to the highest (their count at byte 8); then the logical
// drives' words (their offset at 4, count at 10). The valid length at byte
// 16 covers them; the reply grows past its usual 512 bytes when they need
// more, and says so at byte 12. Without any erase state the reply holds no
// words.
void CissController::putEraseStates(std::vector<uint8_t>& reply) const {
    std::lock_guard<std::mutex> guard(mutex_);
    const bool any = std::any_of(physical_.begin(), physical_.end(),
                                 [](const auto& entry) { return entry.second.options.report.eraseState.has_value(); });
    std::vector<std::pair<uint16_t, uint16_t>> logicalWords;
    for (const auto& [number, layout] : layouts_) {
        if (layout.eraseState && logical_.count(number) != 0) {
            logicalWords.emplace_back(number, *layout.eraseState);
        }
    }
    if (!any && logicalWords.empty()) {
        return;
    }
    if (any) {
        const size_t count = physical_.rbegin()->first + 1u;
        reply.resize(std::max(reply.size(), kFirstEraseWord + 2 * count), 0);
        scsi::putLittleEndian(reply, 0, kFirstEraseWord, 4);
        scsi::putLittleEndian(reply, 8, count, 2);
        for (const auto& [number, physical] : physical_) {
            scsi::putLittleEndian(reply, kFirstEraseWord + 2 * number, physical.options.report.eraseState.value_or(0),
                                  2);
        }
    }
    putLogicalEraseWords(logicalWords, reply);
    scsi::putLittleEndian(reply, 12, reply.size(), 4);
    scsi::putLittleEndian(reply, 16, reply.size(), 4);
}

} // namespace sim
