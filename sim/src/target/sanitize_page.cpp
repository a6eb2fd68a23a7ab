#include "sim/sanitize.h"

#include "../scsi/bytes.h"

namespace sim {

std::vector<uint8_t> sanitizeInformationPage(const std::vector<uint8_t>& actions,
                                             const std::array<uint16_t, 3>& times,
                                             const DownloadCapabilities& download) {
    constexpr uint8_t kPageCode = 0xD0;
    constexpr uint8_t kMethodBits[] = {0, 0x02, 0x04, 0x08};
    std::vector<uint8_t> page(60, 0);
    page[1] = kPageCode;
    scsi::putBigEndian(page, 2, download.pageLength, 2);
    scsi::putBigEndian(page, 10, download.bufferKiB, 2);
    page[41] = download.nonDisruptive ? 0x40 : 0x00;
    page[53] = static_cast<uint8_t>((download.tfwdl ? 0x80 : 0) | (download.ffwdl ? 0x40 : 0) |
                                    (download.fastModes & 0x1F));
    for (size_t i = 0; i < times.size(); ++i) {
        scsi::putBigEndian(page, 28 + 2 * i, times[i], 2);
    }
    for (uint8_t action : actions) {
        if (action >= 1 && action <= 3) {
            page[42] |= kMethodBits[action];
            page[45 + action] = 0x01;
        }
    }
    return page;
}

}  // namespace sim
