// The controller's 2048-byte boot-strap area, zeros but for the bytes its
// settings give, behind the read (0x26) and write (0x27) of management
// opcode 0x42 addressed to device 0x01D4 (CDB bytes 8-9, little-endian).
// Neither command carries a length in bytes 7-8, so each moves the request's
// transfer length:
// - the read answers the area from its start, as much of it as the transfer
//   length asks for;
// - the write stores, at the offset of bytes 2-3, the size of bytes 4-5
//   (both little-endian) from the start of the data it carries; an offset
//   past the area, a size reaching past it or data shorter than the size is
//   refused with CHECK CONDITION, ILLEGAL REQUEST and nothing is stored.
#include "sim/ciss_controller.h"

#include <algorithm>

#include "../../scsi/bytes.h"
#include "../../scsi/sense_codes.h"

namespace sim {
namespace {

constexpr uint8_t kManagementRead = 0x26;
constexpr uint8_t kBootStrapOpcode = 0x42;
constexpr uint16_t kBootStrapDevice = 0x01D4;

} // namespace

std::array<uint8_t, CissController::kBootStrapSize>
CissController::describedBootStrap(const CissControllerSettings& settings) {
    std::array<uint8_t, kBootStrapSize> area{};
    const size_t offset = std::min<size_t>(settings.bootStrapOffset, kBootStrapSize);
    const size_t size = std::min(settings.bootStrap.size(), kBootStrapSize - offset);
    std::copy_n(settings.bootStrap.begin(), size, area.begin() + static_cast<std::ptrdiff_t>(offset));
    return area;
}

bool CissController::bootStrapCommand(const scsi::Command& command, scsi::Result& result) const {
    const std::vector<uint8_t>& cdb = command.cdb;
    if (cdb[6] != kBootStrapOpcode || scsi::getLittleEndian(cdb, 8, 2) != kBootStrapDevice) {
        return false;
    }
    std::lock_guard<std::mutex> guard(mutex_);
    if (cdb[0] == kManagementRead) {
        const size_t length = std::min(command.dataInLength.value_or(kBootStrapSize), kBootStrapSize);
        result.dataIn.assign(bootStrap_.begin(), bootStrap_.begin() + static_cast<std::ptrdiff_t>(length));
        return true;
    }
    const size_t offset = scsi::getLittleEndian(cdb, 2, 2);
    const size_t size = scsi::getLittleEndian(cdb, 4, 2);
    if (offset >= kBootStrapSize) {
        result = scsi::checkCondition(scsi::sense::invalidFieldInCdb(2));
    } else if (offset + size > kBootStrapSize) {
        result = scsi::checkCondition(scsi::sense::invalidFieldInCdb(4));
    } else if (command.dataOut.size() < size) {
        result = scsi::checkCondition(scsi::sense::kParameterListLengthError);
    } else {
        std::copy_n(command.dataOut.begin(), size, bootStrap_.begin() + static_cast<std::ptrdiff_t>(offset));
    }
    return true;
}

} // namespace sim
