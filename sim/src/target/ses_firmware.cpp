#include <vector>

#include "firmware_download.h"
#include "sim/enclosure_processor.h"

namespace sim {

using scsi::Command;
using scsi::Result;

struct EnclosureProcessor::Handlers {
    // The drive's WRITE BUFFER checks and steps, on the enclosure's store.
    static Result writeBuffer(scsi::LogicalUnit& unit, const Command& command) {
        return static_cast<EnclosureProcessor&>(unit).firmware_->writeBuffer(unit, command);
    }
};

EnclosureProcessor::EnclosureProcessor(std::string name, scsi::Identity identity, std::vector<FirmwareImage> images,
                                       scsi::RawReplies raw)
    : SpcDevice(std::move(name), scsi::kEnclosureServices, std::move(identity), {}, std::move(raw)),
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
