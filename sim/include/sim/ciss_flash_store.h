// A controller's NVRAMs and the images flashed through it.
//
// NVRAM PASS-THROUGH (0x46) reaches the 256-byte NVRAM at the I2C id in CDB
// byte 2: a write (0x27, selector bit 16 set) puts its data at the NVRAM's
// start, a read (0x26) answers the NVRAM's bytes. An id that carries no
// NVRAM, a write without its mark or with no data or more than 256 bytes
// end in CHECK CONDITION, ILLEGAL REQUEST; a write-protected NVRAM takes
// writes and keeps its bytes. FLASH IMAGE (0x6C) keeps each image it is
// sent under its selector (CDB bytes 2 to 5, big-endian) and CDB byte 9: the
// cache module under selector 0, a drive carrier under the drive number's
// low byte << 24 | 0x10000 with its high byte in byte 9, a backplane PIC
// under its box index << 24 | 0x20000 (a box without a PIC, special type 5,
// refuses it: CHECK CONDITION, ILLEGAL REQUEST, invalid field at byte 2).
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "sim/ciss_placement.h"
#include "sim/device_state.h"
#include "sim/scsi.h"

namespace sim {

// An NVRAM the controller carries; ids 4 and 5 sit on buses 0 and 1, whose
// SENSE BUS PARAMETERS replies then say so at byte 266.
struct CissNvram {
    uint8_t id = 0;
    bool writeProtected = false;
};

class CissFlashStore {
public:
    static constexpr size_t kNvramSize = 256;
    using ImageKey = std::pair<uint32_t, uint8_t>;  // selector, CDB byte 9

    // The answer to an NVRAM or image command; none for another opcode.
    std::optional<scsi::Result> take(const scsi::Command& command, const std::vector<CissNvram>& nvrams,
                                     const std::vector<CissBox>& boxes);

    // An NVRAM's bytes (zeros until written); none for an id never written.
    std::optional<std::vector<uint8_t>> nvram(uint8_t id) const;
    // The images kept, by selector and CDB byte 9.
    const std::map<ImageKey, std::vector<uint8_t>>& images() const { return images_; }

    // Its NVRAMs and images last between runs.
    void keep(KeptController& kept) const;
    void restore(const KeptController& kept);

private:
    scsi::Result nvramCommand(const scsi::Command& command, const CissNvram& nvram);

    std::map<uint8_t, std::vector<uint8_t>> nvrams_;
    std::map<ImageKey, std::vector<uint8_t>> images_;
};

} // namespace sim
