#include "ciss_report.h"

#include <algorithm>

#include "../../scsi/bytes.h"

namespace sim::ciss {

std::vector<uint8_t> reportHeader(uint32_t listLength, uint8_t format) {
    std::vector<uint8_t> out(8, 0);
    scsi::putBigEndian(out, 0, listLength, 4);
    out[4] = format;
    return out;
}

void appendPhysical(std::vector<uint8_t>& report, const CissAddress& address, uint64_t worldWideName, uint8_t type,
                    uint8_t flags) {
    std::vector<uint8_t> entry(kReportEntry, 0);
    std::copy(address.begin(), address.end(), entry.begin());
    scsi::putBigEndian(entry, 8, worldWideName, 8);
    entry[16] = type;
    entry[17] = flags;
    report.insert(report.end(), entry.begin(), entry.end());
}

} // namespace sim::ciss
