#include "sim/ciss_firmware_collection.h"

#include "../../scsi/bytes.h"
#include "../../scsi/sense_codes.h"

namespace sim {
namespace {

constexpr uint8_t kCollect = 0xD2;
constexpr uint8_t kFree = 0xD3;
constexpr uint8_t kFlash = 0xF7;

} // namespace

scsi::Result CissFirmwareCollection::toggleActiveRom(bool hasRecoveryRom) {
    if (!hasRecoveryRom) {
        return scsi::checkCondition(scsi::sense::kInvalidOperationCode);
    }
    romToggled_ = !romToggled_;
    return scsi::Result{};
}

std::optional<scsi::Result> CissFirmwareCollection::take(const scsi::Command& command) {
    switch (command.cdb[6]) {
    case kFree:
        collected_.clear();
        count_ = 0;
        received_ = 0;
        return scsi::Result{};
    case kCollect:
        return collect(command);
    case kFlash:
        return flash(command);
    default:
        return std::nullopt;
    }
}

scsi::Result CissFirmwareCollection::collect(const scsi::Command& command) {
    const uint16_t count = static_cast<uint16_t>(command.cdb[2] << 8 | command.cdb[4]);
    const uint16_t index = static_cast<uint16_t>(command.cdb[3] << 8 | command.cdb[5]);
    if (count == 0 || index == 0 || index > count) {
        return scsi::checkCondition(scsi::sense::invalidFieldInCdb(2));
    }
    if (index == 1) {
        collected_.clear();
        count_ = count;
        received_ = 0;
    } else if (count != count_ || index != received_ + 1) {
        // Not the segment the collection waits for.
        return scsi::checkCondition(scsi::sense::invalidFieldInCdb(index != received_ + 1 ? 5 : 4));
    }
    const size_t size = command.dataOut.size();
    if (size == 0 || size > kSegmentSize || (index < count && size != kSegmentSize)) {
        return scsi::checkCondition(scsi::sense::kParameterListLengthError);
    }
    collected_.insert(collected_.end(), command.dataOut.begin(), command.dataOut.end());
    received_ = index;
    return scsi::Result{};
}

scsi::Result CissFirmwareCollection::flash(const scsi::Command& command) {
    if (count_ == 0 || received_ != count_) {
        return scsi::checkCondition(scsi::sense::kCommandSequenceError);
    }
    pending_ = collected_;
    flashSelector_ = static_cast<uint32_t>(scsi::getBigEndian(command.cdb, 2, 4));
    ++flashes_;
    return scsi::Result{};
}

} // namespace sim
