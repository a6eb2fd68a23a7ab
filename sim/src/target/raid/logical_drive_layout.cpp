#include "logical_drive_layout.h"

#include <algorithm>
#include <string>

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
    putIdentityAndCaching(layout, configuration);
}

void putIdentityAndCaching(const CissLogicalDriveLayout& layout, std::vector<uint8_t>& configuration) {
    scsi::putLittleEndian(configuration, 0, layout.signature, 4);
    if (layout.dataDrives) {
        scsi::putLittleEndian(configuration, 10, *layout.dataDrives, 2);
    }
    scsi::putLittleEndian(configuration, 16, layout.usableBlocks, 8);
    scsi::putLittleEndian(configuration, 74, std::min(layout.usableBlocks, kNeedsWideField), 4);
    scsi::putLittleEndian(configuration, 24, layout.blockSize, 2);
    configuration[29] = layout.parityGroups;
    scsi::putLittleEndian(configuration, 30, layout.cylinders, 2);
    configuration[32] = layout.heads;
    configuration[44] = layout.sectorsPerTrack;
    scsi::putLittleEndian(configuration, 50, layout.stripeSize, 2);
    configuration[57] |= layout.stripeSizeLockUp ? 0x01 : 0;
    scsi::putLittleEndian(configuration, 58, layout.signatureOther, 4);
    configuration[71] = layout.parityDistribution & 0x03;
    configuration[72] = layout.parityShift;
    configuration[73] = static_cast<uint8_t>((layout.bootDisabled ? 0x01 : 0) | (layout.hidden ? 0x02 : 0));
    configuration[87] = static_cast<uint8_t>((layout.bigDrive ? 0x01 : 0) | (layout.splitMirrorBackup ? 0x02 : 0) |
                                             (layout.cacheVolume ? 0x04 : 0));
    configuration[88] = layout.stripeExponent;
    scsi::putLittleEndian(configuration, 89, layout.backupTime, 4);
    configuration[131] = layout.driveMix ? 1 : 0;
    scsi::putLittleEndian(configuration, 264, layout.validLength, 4);
    configuration[268] = layout.cacheRole;
    scsi::putLittleEndian(configuration, 271, layout.cachePartner, 2);
    configuration[273] = layout.cacheAlgorithm;
    configuration[274] = layout.cacheWritePolicy;
    scsi::putLittleEndian(configuration, 275, layout.cacheLineSize, 4);
}

std::vector<uint8_t> lunCacheStatistics(const CissLogicalDriveLayout& layout) {
    std::vector<uint8_t> reply(kLunCacheReplySize, 0);
    reply[3] = layout.luCacheState;
    scsi::putLittleEndian(reply, 4, layout.dirtyCacheLines, 4);
    scsi::putLittleEndian(reply, 108, layout.startingDirtyCacheLines, 4);
    return reply;
}

std::vector<uint8_t> lunCacheSettings(const CissLogicalDriveLayout& layout) {
    std::vector<uint8_t> reply(kLunCacheReplySize, 0);
    reply[13] = layout.requestedWritePolicy;
    reply[14] = layout.writePolicyStatus;
    return reply;
}

std::vector<uint8_t> identifyLogicalDrive(uint16_t number, const CissLogicalDriveLayout& layout,
                                          const std::array<uint8_t, 16>& identifier) {
    std::vector<uint8_t> reply(512, 0);
    const std::string name = layout.name.value_or("LOGICAL DRIVE " + std::to_string(number));
    std::copy_n(name.begin(), std::min<size_t>(name.size(), 64), reply.begin() + 30);
    std::copy(identifier.begin(), identifier.end(), reply.begin() + 102);
    return reply;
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
