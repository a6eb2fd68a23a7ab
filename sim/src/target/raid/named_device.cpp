// The physical device a controller's management command names, so that the
// request log can say which device a command was about and a fault can
// pick that device's commands.
#include "sim/ciss_controller.h"

namespace sim {
namespace {

constexpr uint8_t kManagementRead = 0x26;
// The reads that name one physical device.
constexpr uint8_t kDeviceReads[] = {0x15, 0x92, 0xA0};
constexpr size_t kManagementBlock = 10;

} // namespace

std::optional<uint16_t> CissController::namedDeviceNumber(const std::vector<uint8_t>& cdb) {
    if (cdb.size() < kManagementBlock || cdb[0] != kManagementRead) {
        return std::nullopt;
    }
    for (const uint8_t opcode : kDeviceReads) {
        if (cdb[6] == opcode) {
            return static_cast<uint16_t>(cdb[2] | cdb[9] << 8);
        }
    }
    return std::nullopt;
}

std::optional<CissController::NamedDevice> CissController::namedDevice(const std::vector<uint8_t>& cdb) const {
    const std::optional<uint16_t> number = namedDeviceNumber(cdb);
    if (!number) {
        return std::nullopt;
    }
    std::lock_guard<std::mutex> guard(mutex_);
    const auto found = physical_.find(*number);
    if (found == physical_.end()) {
        return std::nullopt;
    }
    return NamedDevice{*number, found->second.device->name(), found->second.address};
}

} // namespace sim
