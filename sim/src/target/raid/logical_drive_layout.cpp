#include "logical_drive_layout.h"

#include <algorithm>

#include "../../scsi/bytes.h"

namespace sim {

namespace {
constexpr uint64_t kNeedsWideField = 0xFFFFFFFFu;
}  // namespace

void putLayout(const CissLogicalDriveLayout& layout, std::vector<uint8_t>& configuration) {
    configuration[6] = layout.parityDistributionMode;
    configuration[12] = layout.faultTolerance;
    scsi::putLittleEndian(configuration, 14, layout.faultToleranceDrives, 2);
    scsi::putLittleEndian(configuration, 66, std::min(layout.dataOffset, kNeedsWideField), 4);
    scsi::putLittleEndian(configuration, 78, std::min(layout.blocksPerDrive, kNeedsWideField), 4);
    configuration[82] = layout.raidLevel;
    configuration[26] = static_cast<uint8_t>((layout.roamingSpares ? 0x01 : 0) | (layout.acceleratedPath ? 0x08 : 0));
    scsi::putLittleEndian(configuration, 234, layout.dataOffset, 8);
    scsi::putLittleEndian(configuration, 242, layout.blocksPerDrive, 8);
}

void putLayoutStatus(const CissLogicalDriveLayout& layout, std::vector<uint8_t>& status) {
    status[0] = layout.status;
    if (layout.erasing) {
        status[538] |= 0x80;
    }
}

void CissController::setLayout(uint16_t logicalDrive, CissLogicalDriveLayout layout) {
    std::lock_guard<std::mutex> guard(mutex_);
    layouts_[logicalDrive] = layout;
}

}  // namespace sim
