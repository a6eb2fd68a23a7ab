// The controller's background activity and firmware collection commands.
#include "sim/ciss_controller.h"

namespace sim {

bool CissController::firmwareCommand(const scsi::Command& command, scsi::Result& result) const {
    std::lock_guard<std::mutex> guard(mutex_);
    if (backgroundActivity_.take(command.cdb)) {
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
