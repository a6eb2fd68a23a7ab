// The replies of SENSE FEATURE PAGES and SENSE SENSOR INFO, filled into the
// zero-filled reply of the read's usual size.
//
// Feature pages: byte 2 a little-endian 16-bit total length (header
// included), pages from byte 4, each a page code, a subpage code, a 16-bit
// data length and the data.
//
// Sensor information: a 32-bit record count at byte 0, then from byte 12
// records of 47 packed bytes: the current reading (32-bit) at 4, the location
// code at 10, a 16-bit reading-valid field at 13 and the highest reading
// since power-on (32-bit) at 15.
#include <algorithm>

#include "sim/ciss_controller.h"

#include "../../scsi/bytes.h"

namespace sim {
namespace {

constexpr size_t kPagesStart = 4;
constexpr size_t kSensorRecords = 12;
constexpr size_t kSensorRecordSize = 47;

// Appends a page at `offset`, cut at the reply's end; answers the offset
// after it (past the reply's end when it was cut).
size_t putPage(std::vector<uint8_t>& reply, size_t offset, uint8_t page, uint8_t subpage,
               const std::vector<uint8_t>& data) {
    if (offset + 4 > reply.size()) {
        return offset + 4 + data.size();
    }
    reply[offset] = page;
    reply[offset + 1] = subpage;
    scsi::putLittleEndian(reply, offset + 2, data.size(), 2);
    const size_t fits = std::min(data.size(), reply.size() - offset - 4);
    std::copy_n(data.begin(), fits, reply.begin() + static_cast<std::ptrdiff_t>(offset + 4));
    return offset + 4 + data.size();
}

} // namespace

void CissController::putFeaturePages(std::vector<uint8_t>& reply) const {
    if (!settings_.raidFeaturePage && settings_.featurePages.empty()) {
        return;
    }
    size_t end = kPagesStart;
    if (settings_.raidFeaturePage) {
        // A page the reader walks past, then the RAID page.
        end = putPage(reply, end, 1, 0, std::vector<uint8_t>(6, 0xA5));
        std::vector<uint8_t> raid(8, 0);
        // RAID 5 is a parity RAID: a controller offering it offers both.
        raid[1] = settings_.raidFeaturePage->raid5 ? 0x10 : 0;
        raid[4] = settings_.raidFeaturePage->raid5 ? 0x08 : 0;
        raid[5] = settings_.raidFeaturePage->tripleMirror ? 0x04 : 0;
        end = putPage(reply, end, 2, 1, raid);
    }
    for (const CissControllerSettings::FeaturePage& page : settings_.featurePages) {
        end = putPage(reply, end, page.page, page.subpage, page.data);
    }
    scsi::putLittleEndian(reply, 2, std::min(end, reply.size()), 2);
}

void CissController::putSensors(std::vector<uint8_t>& reply) const {
    const size_t fits = (reply.size() - kSensorRecords) / kSensorRecordSize;
    const size_t records = std::min(settings_.sensors.size(), fits);
    scsi::putLittleEndian(reply, 0, settings_.claimedSensorCount.value_or(static_cast<uint32_t>(records)), 4);
    for (size_t i = 0; i < records; ++i) {
        const CissControllerSettings::Sensor& sensor = settings_.sensors[i];
        const size_t at = kSensorRecords + kSensorRecordSize * i;
        scsi::putLittleEndian(reply, at + 4, sensor.current, 4);
        reply[at + 10] = sensor.location;
        scsi::putLittleEndian(reply, at + 13, sensor.valid, 2);
        scsi::putLittleEndian(reply, at + 15, sensor.maximum, 4);
    }
}

} // namespace sim
