#include "sim/ciss_flash_store.h"

#include <algorithm>

#include "../../scsi/bytes.h"
#include "../../scsi/sense_codes.h"

namespace sim {
namespace {

constexpr uint8_t kManagementWrite = 0x27;
constexpr uint8_t kNvramPassThrough = 0x46;
constexpr uint8_t kFlashImage = 0x6C;
constexpr uint8_t kNvramWriteMark = 0x01;  // selector bit 16, CDB byte 3
constexpr uint32_t kBackplanePicFlash = 0x20000;
constexpr uint8_t kBackplanePicSpecial = 5;

bool hasBackplanePic(const std::vector<CissBox>& boxes, uint8_t index) {
    return std::any_of(boxes.begin(), boxes.end(), [&](const CissBox& box) {
        return box.index == index &&
               std::any_of(box.specials.begin(), box.specials.end(),
                           [](const CissBox::Special& special) { return special.type == kBackplanePicSpecial; });
    });
}

} // namespace

std::optional<scsi::Result> CissFlashStore::take(const scsi::Command& command, const std::vector<CissNvram>& nvrams,
                                                 const std::vector<CissBox>& boxes) {
    const bool write = command.cdb[0] == kManagementWrite;
    if (command.cdb[6] == kFlashImage && write) {
        const auto selector = static_cast<uint32_t>(scsi::getBigEndian(command.cdb, 2, 4));
        if ((selector & kBackplanePicFlash) != 0 && !hasBackplanePic(boxes, command.cdb[2])) {
            return scsi::checkCondition(scsi::sense::invalidFieldInCdb(2));
        }
        if (command.dataOut.empty()) {
            return scsi::checkCondition(scsi::sense::kParameterListLengthError);
        }
        images_[{selector, command.cdb[9]}] = command.dataOut;
        return scsi::Result{};
    }
    if (command.cdb[6] != kNvramPassThrough) {
        return std::nullopt;
    }
    const auto found = std::find_if(nvrams.begin(), nvrams.end(),
                                    [&](const CissNvram& nvram) { return nvram.id == command.cdb[2]; });
    if (found == nvrams.end()) {
        return scsi::checkCondition(scsi::sense::invalidFieldInCdb(2));
    }
    return nvramCommand(command, *found);
}

scsi::Result CissFlashStore::nvramCommand(const scsi::Command& command, const CissNvram& nvram) {
    std::vector<uint8_t>& bytes = nvrams_[nvram.id];
    bytes.resize(kNvramSize, 0);
    if (command.cdb[0] != kManagementWrite) {
        scsi::Result result;
        result.dataIn = bytes;
        return result;
    }
    if ((command.cdb[3] & kNvramWriteMark) == 0) {
        return scsi::checkCondition(scsi::sense::invalidFieldInCdb(3));
    }
    if (command.dataOut.empty() || command.dataOut.size() > kNvramSize) {
        return scsi::checkCondition(scsi::sense::kParameterListLengthError);
    }
    if (!nvram.writeProtected) {
        std::copy(command.dataOut.begin(), command.dataOut.end(), bytes.begin());
    }
    return scsi::Result{};
}

std::optional<std::vector<uint8_t>> CissFlashStore::nvram(uint8_t id) const {
    const auto found = nvrams_.find(id);
    if (found == nvrams_.end()) {
        return std::nullopt;
    }
    return found->second;
}

} // namespace sim
