// The controller's background activity, firmware collection and ROM toggle
// commands.
#include "sim/ciss_controller.h"

namespace sim {
namespace {

constexpr uint8_t kManagementWrite = 0x27;
constexpr uint8_t kToggleActiveRom = 0xFC;
constexpr uint8_t kNoRecoveryRom = 0x10;

} // namespace

bool CissController::firmwareCommand(const scsi::Command& command, scsi::Result& result) const {
    std::lock_guard<std::mutex> guard(mutex_);
    if (backgroundActivity_.take(command.cdb)) {
        return true;
    }
    if (command.cdb[0] == kManagementWrite && command.cdb[6] == kToggleActiveRom) {
        result = firmware_.toggleActiveRom((settings_.identifyDetails.recoveryRom & kNoRecoveryRom) == 0);
        return true;
    }
    std::optional<scsi::Result> answer = firmware_.take(command);
    if (!answer) {
        return false;
    }
    result = std::move(*answer);
    return true;
}

CissBackgroundActivity CissController::backgroundActivity() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return backgroundActivity_;
}

CissFirmwareCollection CissController::firmwareCollection() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return firmware_;
}

} // namespace sim
