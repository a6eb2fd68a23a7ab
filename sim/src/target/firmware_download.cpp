#include "firmware_download.h"

#include <zlib.h>

#include <algorithm>

#include "../scsi/bytes.h"
#include "../scsi/sense_codes.h"

namespace sim {

FirmwareImage FirmwareImage::of(const std::vector<uint8_t>& bytes, std::string revision) {
    FirmwareImage image;
    image.revision = std::move(revision);
    image.size = static_cast<uint32_t>(bytes.size());
    image.crc32 = static_cast<uint32_t>(::crc32_z(::crc32_z(0, nullptr, 0), bytes.data(), bytes.size()));
    return image;
}

FirmwareDownload::FirmwareDownload(std::vector<FirmwareImage> accepted) : accepted_(std::move(accepted)) {}

const FirmwareImage* FirmwareDownload::match(const std::vector<uint8_t>& bytes, uint8_t bufferId) const {
    const FirmwareImage candidate = FirmwareImage::of(bytes, "");
    for (const FirmwareImage& image : accepted_) {
        if (image.bufferId == bufferId && image.size == candidate.size && image.crc32 == candidate.crc32) {
            return &image;
        }
    }
    return nullptr;
}

// Whether some image accepted in that buffer is longer than `size` bytes.
bool FirmwareDownload::mayGrow(size_t size, uint8_t bufferId) const {
    return std::any_of(accepted_.begin(), accepted_.end(),
                       [&](const FirmwareImage& i) { return i.bufferId == bufferId && i.size > size; });
}

// Buffer 0 holds the firmware; another buffer is one an image is written to.
bool FirmwareDownload::knowsBuffer(uint8_t bufferId) const {
    return bufferId == 0 || std::any_of(accepted_.begin(), accepted_.end(),
                                        [&](const FirmwareImage& i) { return i.bufferId == bufferId; });
}

FirmwareDownload::Outcome FirmwareDownload::refuse(const scsi::Sense& sense) {
    assembling_.clear();
    mode_ = 0;
    return Outcome{sense, std::nullopt};
}

FirmwareDownload::Outcome FirmwareDownload::whole(uint32_t offset, const std::vector<uint8_t>& data,
                                                  uint8_t bufferId) {
    if (offset != 0) {
        return refuse(scsi::sense::invalidFieldInCdb(3));
    }
    const FirmwareImage* image = match(data, bufferId);
    if (image == nullptr) {
        return refuse(scsi::sense::kInvalidFieldInParameterList);
    }
    assembling_.clear();
    mode_ = 0;
    deferred_.reset();
    saved_ = data;
    savedBuffer_ = bufferId;
    return Outcome{std::nullopt, *image};
}

FirmwareDownload::Outcome FirmwareDownload::segment(uint8_t mode, uint32_t offset, const std::vector<uint8_t>& data,
                                                    uint8_t bufferId, bool resetActivates) {
    if (offset == 0) {
        assembling_.clear();  // a new download replaces a partial one
        mode_ = mode;
        bufferId_ = bufferId;
    } else if (bufferId != bufferId_ && mode == mode_) {
        // A segment for another buffer than the download's.
        return refuse(scsi::sense::invalidFieldInCdb(2));
    } else if (mode != mode_ || offset != assembling_.size()) {
        // A gap, an overlap, or a segment of another download.
        return refuse(scsi::sense::invalidFieldInCdb(3));
    }
    assembling_.insert(assembling_.end(), data.begin(), data.end());
    const FirmwareImage* image = match(assembling_, bufferId_);
    if (image == nullptr) {
        if (!mayGrow(assembling_.size(), bufferId_)) {
            return refuse(scsi::sense::kInvalidFieldInParameterList);
        }
        return Outcome{};
    }
    saved_ = std::move(assembling_);
    savedBuffer_ = bufferId_;
    assembling_.clear();
    mode_ = 0;
    if (mode == 0x0E || mode == 0x0D) {
        deferred_ = *image;
        deferredOnReset_ = resetActivates;
        return Outcome{};
    }
    deferred_.reset();
    return Outcome{std::nullopt, *image};
}

FirmwareDownload::Outcome FirmwareDownload::activateDeferred() {
    if (!deferred_) {
        return Outcome{scsi::sense::kCommandSequenceError, std::nullopt};
    }
    Outcome done{std::nullopt, deferred_};
    deferred_.reset();
    return done;
}

scsi::Result FirmwareDownload::writeBuffer(scsi::LogicalUnit& unit, const scsi::Command& command) {
    const std::vector<uint8_t>& c = command.cdb;
    const uint8_t mode = c[1] & 0x1F;
    const uint8_t bufferId = c[2];
    // An activation names no buffer; a download names one that takes an image.
    if (mode == 0x0F ? bufferId != 0 : !knowsBuffer(bufferId)) {
        return scsi::checkCondition(scsi::sense::invalidFieldInCdb(2));
    }
    if (scsi::getBigEndian(c, 6, 3) != command.dataOut.size()) {
        return scsi::checkCondition(scsi::sense::kParameterListLengthError);
    }
    const auto offset = static_cast<uint32_t>(scsi::getBigEndian(c, 3, 3));
    Outcome outcome;
    if (mode == 0x05) {
        outcome = whole(offset, command.dataOut, bufferId);
    } else if (mode == 0x0F) {
        if (offset != 0 || !command.dataOut.empty()) {
            return scsi::checkCondition(scsi::sense::invalidFieldInCdb(offset != 0 ? 3 : 6));
        }
        outcome = activateDeferred();
    } else {
        const bool resetActivates = mode != 0x0D || (c[1] & 0xC0) != 0;
        outcome = segment(mode, offset, command.dataOut, bufferId, resetActivates);
    }
    if (outcome.refusal) {
        return scsi::checkCondition(*outcome.refusal);
    }
    if (outcome.activated) {
        unit.identityLocked().revision = outcome.activated->revision;
    }
    return scsi::Result{};
}

KeptDownload FirmwareDownload::kept() const {
    return KeptDownload{deferred_, deferredOnReset_, saved_, savedBuffer_};
}

void FirmwareDownload::restore(const KeptDownload& kept) {
    assembling_.clear();
    mode_ = 0;
    deferred_ = kept.deferred;
    deferredOnReset_ = kept.deferredOnReset;
    saved_ = kept.saved;
    savedBuffer_ = kept.savedBuffer;
}

std::optional<FirmwareImage> FirmwareDownload::onReset() {
    assembling_.clear();
    mode_ = 0;
    if (!deferredOnReset_) {
        return std::nullopt;
    }
    std::optional<FirmwareImage> activated = deferred_;
    deferred_.reset();
    return activated;
}

} // namespace sim
