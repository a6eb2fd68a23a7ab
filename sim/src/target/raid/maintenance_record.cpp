// The controller's maintenance record: SET MAINTENANCE (0x16) replaces it
// with the record written, and SENSE MAINTENANCE (0x17) answers the record
// last written (the two control words, the per-drive bytes at 8 and where
// 264 points, the length at 268) once there is one.

#include <algorithm>

#include "sim/ciss_controller.h"
#include "../../scsi/sense_codes.h"

namespace sim {
namespace {

constexpr uint8_t kManagementRead = 0x26;
constexpr uint8_t kManagementWrite = 0x27;
constexpr uint8_t kSenseMaintenance = 0x17;
constexpr uint8_t kSetMaintenance = 0x16;
constexpr size_t kRecordSize = 512;

} // namespace

bool CissController::maintenanceCommand(const scsi::Command& command, scsi::Result& result) const {
    const uint8_t opcode = command.cdb[6];
    if (command.cdb[0] == kManagementWrite && opcode == kSetMaintenance) {
        // A record shorter than the controller's is refused (the transfer
        // length in CDB bytes 7 and 8).
        if (command.dataOut.size() < kRecordSize) {
            result = scsi::checkCondition(scsi::sense::invalidFieldInCdb(7));
            return true;
        }
        std::lock_guard<std::mutex> guard(mutex_);
        maintenance_ = command.dataOut;
        return true;
    }
    if (command.cdb[0] == kManagementRead && opcode == kSenseMaintenance) {
        std::lock_guard<std::mutex> guard(mutex_);
        if (maintenance_.empty()) {
            return false;
        }
        result.dataIn = maintenance_;
        return true;
    }
    return false;
}

std::vector<uint8_t> CissController::maintenanceRecord() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return maintenance_;
}

} // namespace sim
