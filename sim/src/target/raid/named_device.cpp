// The physical device a controller's management command names, so that the
// request log can say which device a command was about and a fault can
// pick that device's commands.
#include "sim/ciss_controller.h"

#include <algorithm>
#include <iterator>

namespace sim {
namespace {

constexpr uint8_t kManagementRead = 0x26;
constexpr uint8_t kManagementWrite = 0x27;
// The reads and writes that name one physical device by the selector's top
// byte and the index high byte.
constexpr uint8_t kDeviceReads[] = {0x15, 0x92, 0xA0, 0x27};
constexpr uint8_t kDeviceWrites[] = {0x36, 0x37};
// The read that names it by the whole selector.
constexpr uint8_t kReadDeferredUpdate = 0x26;
constexpr size_t kManagementBlock = 10;

} // namespace

std::optional<uint16_t> CissController::namedDeviceNumber(const std::vector<uint8_t>& cdb) {
    if (cdb.size() < kManagementBlock || (cdb[0] != kManagementRead && cdb[0] != kManagementWrite)) {
        return std::nullopt;
    }
    const bool read = cdb[0] == kManagementRead;
    if (read && cdb[6] == kReadDeferredUpdate) {
        const uint32_t selector = static_cast<uint32_t>(cdb[2]) << 24 | cdb[3] << 16 | cdb[4] << 8 | cdb[5];
        return selector <= 0xFFFF ? std::optional<uint16_t>(static_cast<uint16_t>(selector)) : std::nullopt;
    }
    const auto names = [&cdb](const auto& opcodes) {
        return std::find(std::begin(opcodes), std::end(opcodes), cdb[6]) != std::end(opcodes);
    };
    if (read ? names(kDeviceReads) : names(kDeviceWrites)) {
        return static_cast<uint16_t>(cdb[2] | cdb[9] << 8);
    }
    return std::nullopt;
}

std::optional<CissController::NamedDevice> CissController::namedDevice(const std::vector<uint8_t>& cdb) const {
    const std::optional<uint16_t> number = namedDeviceNumber(cdb);
    if (!number) {
        return std::nullopt;
    }
    std::lock_guard<std::mutex> guard(mutex_);
    settleRestarts();
    const auto found = physical_.find(*number);
    if (found == physical_.end()) {
        return std::nullopt;
    }
    return NamedDevice{*number, found->second.device->name(), found->second.address};
}

} // namespace sim
