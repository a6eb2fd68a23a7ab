// A tape drive that takes firmware: the commands of an SPC sequential-access
// unit and WRITE BUFFER modes 0x04 and 0x05 (the whole image in one
// command), 0x06, 0x07 and 0x0E (segments at their buffer offsets) and 0x0F
// (activation of a deferred image), to buffer 0 or a buffer an image is
// described for. It takes an activation whatever buffer id it names. A
// complete download of an accepted image becomes the unit's revision, at
// once or on mode 0x0F.
#pragma once

#include <memory>
#include <span>
#include <string>
#include <vector>

#include "sim/scsi_disk.h"
#include "sim/spc_device.h"

namespace sim {

class FirmwareDownload;

class TapeDrive : public SpcDevice, public KeepsState {
public:
    TapeDrive(std::string name, scsi::Identity identity, std::vector<FirmwareImage> images);
    ~TapeDrive() override;

    void saveState(DeviceState& state) const override;
    void restoreState(const DeviceState& state) override;

protected:
    std::span<const scsi::CommandRow> commands() const override;

private:
    struct Handlers;

    std::unique_ptr<FirmwareDownload> firmware_;
};

} // namespace sim
