// An enclosure services device that takes firmware: the commands of an SPC
// enclosure services unit and WRITE BUFFER modes 0x01 (vendor specific,
// taken as 0x07), 0x05, 0x07, 0x0E and 0x0F, to buffer 0 or a buffer an
// image is described for, which assemble an image by its buffer offsets and
// keep the last one saved.
// The image is opaque to it (S-record text included); a complete download of
// an accepted image becomes the unit's revision, at once or on mode 0x0F.
// An accepted activation (mode 0x0F) also restarts the processor: for the
// described time on the platform clock it is away (its controller neither
// lists it nor answers for it), then it comes back, perhaps under another
// SAS address.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "sim/scsi_disk.h"
#include "sim/spc_device.h"

namespace sim {

class FirmwareDownload;

// What an activation's restart does: how long the processor stays away,
// and the SAS address (its NAA name) it comes back with, when another.
struct EnclosureRestart {
    uint32_t absentMilliseconds = 0;
    std::optional<uint64_t> naa;
};

class EnclosureProcessor : public SpcDevice, public KeepsState {
public:
    // `raw` replies stand for its own, as a unit's do.
    EnclosureProcessor(std::string name, scsi::Identity identity, std::vector<FirmwareImage> images,
                       scsi::RawReplies raw = {}, EnclosureRestart restart = {});
    ~EnclosureProcessor() override;

    // The image last saved by a complete download (empty before any).
    std::vector<uint8_t> savedImage() const;

    // How many times an activation has restarted it.
    uint32_t restarts() const { return restarts_.load(); }
    // Whether it is away after its last restart now.
    bool restarting() const;

    void saveState(DeviceState& state) const override;
    void restoreState(const DeviceState& state) override;

protected:
    std::span<const scsi::CommandRow> commands() const override;

private:
    struct Handlers;
    void restart();

    std::unique_ptr<FirmwareDownload> firmware_;
    const EnclosureRestart restart_;
    std::atomic<uint32_t> restarts_{0};
    std::atomic<uint64_t> backAt_{0};  // platform clock milliseconds
};

} // namespace sim
