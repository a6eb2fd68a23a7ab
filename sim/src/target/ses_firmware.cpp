#include <vector>

#include "firmware_download.h"
#include "platform/clock.h"
#include "sim/enclosure_processor.h"

namespace sim {

using scsi::Command;
using scsi::Result;

struct EnclosureProcessor::Handlers {
    // The drive's WRITE BUFFER checks and steps, on the enclosure's store.
    // An accepted activation restarts the processor.
    static Result writeBuffer(scsi::LogicalUnit& unit, const Command& command) {
        auto& processor = static_cast<EnclosureProcessor&>(unit);
        Result result = processor.firmware_->writeBuffer(unit, command);
        if ((command.cdb[1] & 0x1F) == 0x0F && result.status == scsi::kGood) {
            processor.restart();
        }
        return result;
    }
};

EnclosureProcessor::EnclosureProcessor(std::string name, scsi::Identity identity, std::vector<FirmwareImage> images,
                                       scsi::RawReplies raw, EnclosureRestart restart)
    : SpcDevice(std::move(name), scsi::kEnclosureServices, std::move(identity), {}, std::move(raw)),
      firmware_(std::make_unique<FirmwareDownload>(std::move(images))), restart_(restart) {}

// Called with the unit's lock held, as every handler is.
void EnclosureProcessor::restart() {
    if (restart_.naa) {
        identityLocked().naa = *restart_.naa;
    }
    backAt_.store(GetTickCount64() + restart_.absentMilliseconds);
    restarts_.fetch_add(1);
}

bool EnclosureProcessor::restarting() const {
    return restarts_.load() != 0 && GetTickCount64() < backAt_.load();
}

EnclosureProcessor::~EnclosureProcessor() = default;

std::vector<uint8_t> EnclosureProcessor::savedImage() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return firmware_->saved();
}

std::span<const scsi::CommandRow> EnclosureProcessor::commands() const {
    static const std::vector<scsi::CommandRow> rows = [this] {
        std::span<const scsi::CommandRow> spc = SpcDevice::commands();
        std::vector<scsi::CommandRow> all(spc.begin(), spc.end());
        for (uint8_t mode : {0x01, 0x05, 0x07, 0x0E, 0x0F}) {
            all.push_back({0x3B, mode, 10, {0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0}, 0, 0, false,
                           Handlers::writeBuffer});
        }
        return all;
    }();
    return rows;
}

} // namespace sim
