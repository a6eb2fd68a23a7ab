// The controller's NVRAM and image flash commands, and the NVRAMs its bus
// parameters report.
#include "sim/ciss_controller.h"

#include <algorithm>

#include "../../scsi/bytes.h"

namespace sim {
namespace {

constexpr uint8_t kSenseBusParameters = 0x65;
constexpr size_t kNvramPresent = 266;
// Buses 0 and 1 carry the NVRAMs of I2C ids 4 and 5.
constexpr uint32_t kNvramBuses = 2;
constexpr uint8_t kFirstBusNvram = 4;

} // namespace

bool CissController::flashStoreCommand(const scsi::Command& command, scsi::Result& result) const {
    std::lock_guard<std::mutex> guard(mutex_);
    std::optional<scsi::Result> answer = flashStore_.take(command, settings_.nvrams, settings_.boxes);
    if (!answer) {
        return false;
    }
    result = std::move(*answer);
    return true;
}

void CissController::putNvramPresence(const scsi::Command& command, std::vector<uint8_t>& reply) const {
    if (command.cdb[6] != kSenseBusParameters || reply.size() <= kNvramPresent) {
        return;
    }
    const auto bus = static_cast<uint32_t>(scsi::getBigEndian(command.cdb, 2, 4));
    const bool carried = bus < kNvramBuses &&
                         std::any_of(settings_.nvrams.begin(), settings_.nvrams.end(), [&](const CissNvram& nvram) {
                             return nvram.id == kFirstBusNvram + bus;
                         });
    if (carried) {
        reply[kNvramPresent] = 1;
    }
}

CissFlashStore CissController::flashStore() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return flashStore_;
}

} // namespace sim
