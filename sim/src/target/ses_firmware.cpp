#include <vector>

#include "../scsi/bytes.h"
#include "../scsi/sense_codes.h"
#include "firmware_download.h"
#include "sim/enclosure_processor.h"

namespace sim {

using scsi::Command;
using scsi::Result;

struct EnclosureProcessor::Handlers {
    static FirmwareDownload& store(scsi::LogicalUnit& unit) { return *static_cast<EnclosureProcessor&>(unit).firmware_; }

    // Buffer id 0, a parameter list length that matches the data; the mode
    // picks the store's step.
    static Result writeBuffer(scsi::LogicalUnit& unit, const Command& command) {
        const std::vector<uint8_t>& c = command.cdb;
        if (c[2] != 0) {
            return scsi::checkCondition(scsi::sense::invalidFieldInCdb(2));
        }
        if (scsi::getBigEndian(c, 6, 3) != command.dataOut.size()) {
            return scsi::checkCondition(scsi::sense::kParameterListLengthError);
        }
        const auto offset = static_cast<uint32_t>(scsi::getBigEndian(c, 3, 3));
        const uint8_t mode = c[1] & 0x1F;
        FirmwareDownload::Outcome outcome;
        if (mode == 0x05) {
            outcome = store(unit).whole(offset, command.dataOut);
        } else if (mode == 0x0F) {
            if (offset != 0 || !command.dataOut.empty()) {
                return scsi::checkCondition(scsi::sense::invalidFieldInCdb(offset != 0 ? 3 : 6));
            }
            outcome = store(unit).activateDeferred();
        } else {
            outcome = store(unit).segment(mode, offset, command.dataOut);
        }
        if (outcome.refusal) {
            return scsi::checkCondition(*outcome.refusal);
        }
        if (outcome.activated) {
            unit.identityLocked().revision = outcome.activated->revision;
        }
        return Result{};
    }
};

EnclosureProcessor::EnclosureProcessor(std::string name, scsi::Identity identity, std::vector<FirmwareImage> images)
    : SpcDevice(std::move(name), scsi::kEnclosureServices, std::move(identity)),
      firmware_(std::make_unique<FirmwareDownload>(std::move(images))) {}

EnclosureProcessor::~EnclosureProcessor() = default;

std::vector<uint8_t> EnclosureProcessor::savedImage() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return firmware_->saved();
}

std::span<const scsi::CommandRow> EnclosureProcessor::commands() const {
    static const std::vector<scsi::CommandRow> rows = [this] {
        std::span<const scsi::CommandRow> spc = SpcDevice::commands();
        std::vector<scsi::CommandRow> all(spc.begin(), spc.end());
        for (uint8_t mode : {0x05, 0x07, 0x0E, 0x0F}) {
            all.push_back({0x3B, mode, 10, {0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0}, 0, 0, false,
                           Handlers::writeBuffer});
        }
        return all;
    }();
    return rows;
}

} // namespace sim
