// Designators as VPD page 0x83 carries them: a four-byte header (code set;
// association and type; length) and the designator's bytes.
#include "sim/scsi_designator.h"

#include <algorithm>

#include "bytes.h"

namespace sim::scsi {

std::vector<Designator> pageDesignators(const std::vector<uint8_t>& page) {
    constexpr size_t kPageHeader = 4;
    constexpr size_t kHeader = 4;
    std::vector<Designator> out;
    if (page.size() < kPageHeader) {
        return out;
    }
    const size_t end = std::min(page.size(), kPageHeader + getBigEndian(page, 2, 2));
    for (size_t at = kPageHeader; at + kHeader <= end;) {
        const size_t length = page[at + 3];
        if (at + kHeader + length > end) {
            break;
        }
        Designator d;
        d.codeSet = page[at] & 0x0F;
        d.association = (page[at + 1] >> 4) & 0x03;
        d.type = page[at + 1] & 0x0F;
        d.bytes.assign(page.begin() + static_cast<std::ptrdiff_t>(at + kHeader),
                       page.begin() + static_cast<std::ptrdiff_t>(at + kHeader + length));
        out.push_back(std::move(d));
        at += kHeader + length;
    }
    return out;
}

} // namespace sim::scsi
