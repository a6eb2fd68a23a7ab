#include <vector>

#include "firmware_download.h"
#include "sim/tape_drive.h"

namespace sim {

using scsi::Command;
using scsi::Result;

namespace {

constexpr uint8_t kWriteBuffer = 0x3B;
constexpr uint8_t kWholeUnsaved = 0x04;
constexpr uint8_t kWholeSaved = 0x05;
constexpr uint8_t kActivateDeferred = 0x0F;

} // namespace

struct TapeDrive::Handlers {
    // The download checks and steps of the drive's store: mode 0x04 as the
    // whole-image mode 0x05 (the drive keeps no unsaved image apart), an
    // activation as one naming no buffer.
    static Result writeBuffer(scsi::LogicalUnit& unit, const Command& command) {
        FirmwareDownload& firmware = *static_cast<TapeDrive&>(unit).firmware_;
        const uint8_t mode = command.cdb[1] & 0x1F;
        if (mode != kWholeUnsaved && mode != kActivateDeferred) {
            return firmware.writeBuffer(unit, command);
        }
        Command taken = command;
        if (mode == kWholeUnsaved) {
            taken.cdb[1] = static_cast<uint8_t>((command.cdb[1] & 0xE0) | kWholeSaved);
        } else {
            taken.cdb[2] = 0;
        }
        return firmware.writeBuffer(unit, taken);
    }
};

TapeDrive::TapeDrive(std::string name, scsi::Identity identity, std::vector<FirmwareImage> images)
    : SpcDevice(std::move(name), scsi::kSequentialAccess, std::move(identity)),
      firmware_(std::make_unique<FirmwareDownload>(std::move(images))) {}

TapeDrive::~TapeDrive() = default;

std::span<const scsi::CommandRow> TapeDrive::commands() const {
    static const std::vector<scsi::CommandRow> rows = [this] {
        std::span<const scsi::CommandRow> spc = SpcDevice::commands();
        std::vector<scsi::CommandRow> all(spc.begin(), spc.end());
        for (uint8_t mode : {0x04, 0x05, 0x06, 0x07, 0x0E, 0x0F}) {
            all.push_back({kWriteBuffer, mode, 10, {0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0}, 0, 0, false,
                           Handlers::writeBuffer});
        }
        return all;
    }();
    return rows;
}

} // namespace sim
