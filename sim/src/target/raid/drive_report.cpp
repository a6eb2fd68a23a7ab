// The drive-specific parts of a controller's replies: what a physical
// drive's report adds to its identify reply, and the erase-state words of
// SENSE DRIVE ERASE PROGRESS.
#include "sim/ciss_controller.h"

#include <algorithm>

#include "../../scsi/bytes.h"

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

void CissController::putDriveReport(uint16_t number, std::vector<uint8_t>& identify) const {
    CissDriveReport report;
    CissDeviceType type;
    {
        std::lock_guard<std::mutex> guard(mutex_);
        const Physical& physical = physical_.at(number);
        report = physical.options.report;
        type = physical.type;
    }
    identify[120] = report.interfaceCode.value_or(defaultInterfaceCode(type));
    if (report.solidState) {
        scsi::putLittleEndian(identify, 116, 1, 4);
        identify[1222] |= 0x20;
    }
    scsi::putLittleEndian(identify, 1932, report.shingledFlags, 4);
    scsi::putLittleEndian(identify, 130, report.risStart, 8);
    scsi::putLittleEndian(identify, 138, report.risBlocks, 4);
    identify[1866] = report.sanitizeFlags;
    for (size_t i = 0; i < 3; ++i) {
        scsi::putLittleEndian(identify, 1940 + 2 * i, report.sanitizeTimes[i], 2);
    }
}

// Words from byte 32 (its offset at byte 0), one per device number up to
// the highest (their count at byte 8), marked present at byte 16; the reply
// grows past its usual 512 bytes when they need more, and says so at byte
// 12. Without any erase state the reply holds no words.
void CissController::putEraseStates(std::vector<uint8_t>& reply) const {
    std::lock_guard<std::mutex> guard(mutex_);
    const bool any = std::any_of(physical_.begin(), physical_.end(),
                                 [](const auto& entry) { return entry.second.options.report.eraseState.has_value(); });
    if (!any) {
        return;
    }
    const size_t count = physical_.rbegin()->first + 1u;
    reply.resize(std::max(reply.size(), kFirstEraseWord + 2 * count), 0);
    scsi::putLittleEndian(reply, 0, kFirstEraseWord, 4);
    scsi::putLittleEndian(reply, 8, count, 2);
    scsi::putLittleEndian(reply, 12, reply.size(), 4);
    scsi::putLittleEndian(reply, 16, 1, 4);
    for (const auto& [number, physical] : physical_) {
        scsi::putLittleEndian(reply, kFirstEraseWord + 2 * number, physical.options.report.eraseState.value_or(0), 2);
    }
}

} // namespace sim
