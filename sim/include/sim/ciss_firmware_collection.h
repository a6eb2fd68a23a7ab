// A controller's firmware collection. FREE COLLECTED BUFFER (0xD3) empties
// it; COLLECT BUFFER (0xD2) adds one segment of the image, its selector
// carrying the segment count and index (numbered from 1), 16 bits each, as
// count high, index high, count low, index low in CDB bytes 2 to 5: every
// segment holds 16384 bytes but the last, and they come in order, segment 1
// starting a new collection. FLASH CONTROLLER FIRMWARE (0xF7) takes the
// complete collection as the pending image, with its selector. A segment out
// of order or of the wrong length, and a flash over an incomplete
// collection, end in CHECK CONDITION, ILLEGAL REQUEST. TOGGLE ACTIVE ROM
// (0xFC) switches the ROM image the controller reports active; one without a
// recovery ROM refuses it as an opcode it does not know.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "sim/device_state.h"
#include "sim/scsi.h"

namespace sim {

class CissFirmwareCollection {
public:
    static constexpr size_t kSegmentSize = 16384;

    // The answer to a free, collect or flash command; none for another opcode.
    std::optional<scsi::Result> take(const scsi::Command& command);

    // The image the last accepted flash took, and that flash's selector.
    const std::vector<uint8_t>& pendingImage() const { return pending_; }
    std::optional<uint32_t> flashSelector() const { return flashSelector_; }
    // Flashes accepted so far.
    unsigned flashes() const { return flashes_; }

    // The answer to a ROM toggle.
    scsi::Result toggleActiveRom(bool hasRecoveryRom);
    // Whether the toggles accepted so far switched the active image.
    bool activeRomToggled() const { return romToggled_; }

    // What lasts between runs: the pending image, its selector, the flash
    // count and the toggle (a collection under way does not).
    void keep(KeptController& kept) const;
    void restore(const KeptController& kept);

private:
    scsi::Result collect(const scsi::Command& command);
    scsi::Result flash(const scsi::Command& command);

    std::vector<uint8_t> collected_;
    uint16_t count_ = 0;     // segments the collection announced; 0 when empty
    uint16_t received_ = 0;  // segments taken so far
    std::vector<uint8_t> pending_;
    std::optional<uint32_t> flashSelector_;
    unsigned flashes_ = 0;
    bool romToggled_ = false;
};

} // namespace sim
