#include "disk_buffers.h"

#include <algorithm>

#include "../scsi/bytes.h"
#include "../scsi/sense_codes.h"

namespace sim {

namespace {

constexpr uint8_t kDataMode = 0x02;
constexpr uint8_t kEchoMode = 0x0A;

scsi::Result data(const scsi::Command& command, const FirmwareDownload& firmware, uint32_t capacity) {
    const uint8_t bufferId = command.cdb[2];
    const uint64_t offset = scsi::getBigEndian(command.cdb, 3, 3);
    const uint64_t length = scsi::getBigEndian(command.cdb, 6, 3);
    if (offset > capacity || length > capacity - offset) {
        return scsi::checkCondition(scsi::sense::invalidFieldInCdb(offset > capacity ? 3 : 6));
    }
    scsi::Result result;
    result.dataIn.assign(length, 0);
    if (firmware.savedBuffer() == bufferId && offset < firmware.saved().size()) {
        const auto& saved = firmware.saved();
        const auto from = saved.begin() + static_cast<std::ptrdiff_t>(offset);
        std::copy(from, from + static_cast<std::ptrdiff_t>(std::min<uint64_t>(length, saved.size() - offset)),
                  result.dataIn.begin());
    }
    return result;
}

} // namespace

scsi::Result readBuffer(const scsi::Command& command, const FirmwareDownload& firmware, uint32_t capacity,
                        const std::optional<std::vector<uint8_t>>& echo) {
    const uint8_t mode = command.cdb[1] & 0x1F;
    if (mode == kEchoMode) {
        if (!echo) {
            return scsi::checkCondition(scsi::sense::kCommandSequenceError);
        }
        scsi::Result result;
        result.dataIn = *echo;
        return result;
    }
    if (!firmware.knowsBuffer(command.cdb[2])) {
        return scsi::checkCondition(scsi::sense::invalidFieldInCdb(2));
    }
    if (mode == kDataMode) {
        return data(command, firmware, capacity);
    }
    // Mode 0x03, the descriptor, whose buffer offset is reserved.
    if (scsi::getBigEndian(command.cdb, 3, 3) != 0) {
        return scsi::checkCondition(scsi::sense::invalidFieldInCdb(3));
    }
    scsi::Result result;
    result.dataIn.assign(4, 0);
    scsi::putBigEndian(result.dataIn, 1, capacity, 3);
    return result;
}

scsi::Result writeEchoBuffer(const scsi::Command& command, std::optional<std::vector<uint8_t>>& echo) {
    const uint64_t length = scsi::getBigEndian(command.cdb, 6, 3);
    if (length > kEchoBufferSize) {
        return scsi::checkCondition(scsi::sense::invalidFieldInCdb(6));
    }
    if (length != command.dataOut.size()) {
        return scsi::checkCondition(scsi::sense::kParameterListLengthError);
    }
    echo = command.dataOut;
    return scsi::Result{};
}

} // namespace sim
