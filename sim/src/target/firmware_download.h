// A disk's firmware store as WRITE BUFFER fills it: segments assembled by
// their buffer offsets, a complete image saved, then activated at once or
// held for a later activation (mode 0x0F or a reset).
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "sim/device_state.h"
#include "sim/scsi.h"
#include "sim/scsi_logical_unit.h"
#include "sim/scsi_disk.h"

namespace sim {

class FirmwareDownload {
public:
    explicit FirmwareDownload(std::vector<FirmwareImage> accepted);

    // What a WRITE BUFFER did: refused with sense, or went through, perhaps
    // activating an image.
    struct Outcome {
        std::optional<scsi::Sense> refusal;
        std::optional<FirmwareImage> activated;
    };

    // Mode 0x05: a whole image in one command, saved and activated.
    Outcome whole(uint32_t offset, const std::vector<uint8_t>& data, uint8_t bufferId = 0);
    // Modes 0x07 (activate when complete), 0x0E and 0x0D (defer activation;
    // a reset activates the deferred image only when `resetActivates`); a
    // download's segments all go to the buffer its first one named.
    Outcome segment(uint8_t mode, uint32_t offset, const std::vector<uint8_t>& data, uint8_t bufferId = 0,
                    bool resetActivates = true);
    // Mode 0x0F.
    Outcome activateDeferred();
    // A reset activates a deferred image that asked for it and drops a
    // partial download.
    std::optional<FirmwareImage> onReset();

    // A WRITE BUFFER command: buffer id 0 or one some accepted image is
    // written to, and exactly the parameter list length's bytes; mode 0x05
    // a whole image, 0x07, 0x0D and 0x0E segments at their offsets (a mode
    // 0x0D download activated by a reset when it sets PO_ACT or HR_ACT, byte
    // 1 bits 7 and 6, which its command row lets through) (and 0x01,
    // which only an enclosure processor's command table lets through, as
    // 0x07), 0x0F an activation without buffer id, offset or data. An image
    // it activates becomes the unit's revision; a refusal is a CHECK
    // CONDITION.
    scsi::Result writeBuffer(scsi::LogicalUnit& unit, const scsi::Command& command);

    std::optional<FirmwareImage> deferred() const { return deferred_; }
    const std::vector<uint8_t>& saved() const { return saved_; }
    // The buffer the saved image was written to.
    uint8_t savedBuffer() const { return savedBuffer_; }
    bool knowsBuffer(uint8_t bufferId) const;

    // What lasts between runs: the deferred image and the saved one (a
    // partial download does not).
    KeptDownload kept() const;
    void restore(const KeptDownload& kept);

private:
    const FirmwareImage* match(const std::vector<uint8_t>& bytes, uint8_t bufferId) const;
    bool mayGrow(size_t size, uint8_t bufferId) const;
    Outcome refuse(const scsi::Sense& sense);

    std::vector<FirmwareImage> accepted_;
    uint8_t mode_ = 0;  // mode and buffer of the download being assembled
    uint8_t bufferId_ = 0;
    std::vector<uint8_t> assembling_;
    std::optional<FirmwareImage> deferred_;
    bool deferredOnReset_ = true;
    std::vector<uint8_t> saved_;
    uint8_t savedBuffer_ = 0;
};

} // namespace sim
