// The controller's cache as it reports it: the SSD caching bytes of the
// identify reply (124 and 125), and SENSE CONTROLLER CACHE CONFIGURATION
// STATUS (0xC1), whose selector carries the information type in its upper
// half and the LUN in its lower half.
//
// Information type 3, the cache RAM information: a 16-bit length of the
// information at 0 (9 plus 7 per algorithm entry), the 32-bit memory used at
// 3 and available at 7, then from 11 the algorithm entries of 7 bytes: type,
// bytes per cache line, 16-bit fixed header size, data volumes per cache
// volume, maximum cache-volume bits, maximum data-volume bits.
//
// Any other type gets the configuration status, which carries its size at
// 16; the cache fields are those of CacheReplies (4-46, 208-230, 250; byte 8
// not 0 when the array accelerator serves no logical drive), and the map of
// the logical drives it does not serve (drive_maps.cpp). Types 0 and 1 sent
// to unit 1 read one LUN's settings and statistics instead. The
// backup power fields of the same reply (232-247) come from the identify
// details.
//
// SENSE SUBSYSTEM INFORMATION (0x66) carries the cache module's memory data
// width at 1256 and its transfer rate at 1258.
#include "sim/ciss_controller.h"

#include <algorithm>

#include "../../scsi/bytes.h"

namespace sim {
namespace {

constexpr uint8_t kCacheRamInformation = 3;
constexpr size_t kFirstAlgorithm = 11;
constexpr size_t kAlgorithmSize = 7;
constexpr size_t kLengthBeforeAlgorithms = 9;

void putCacheRam(const CissControllerSettings::CacheReplies& c, std::vector<uint8_t>& reply) {
    std::fill(reply.begin(), reply.end(), 0);
    if (reply.size() < kFirstAlgorithm) {
        return;
    }
    const size_t fits = (reply.size() - kFirstAlgorithm) / kAlgorithmSize;
    const size_t entries = std::min(c.algorithms.size(), fits);
    const size_t length = kLengthBeforeAlgorithms + kAlgorithmSize * entries;
    scsi::putLittleEndian(reply, 0, c.claimedCacheRamLength.value_or(static_cast<uint16_t>(length)), 2);
    scsi::putLittleEndian(reply, 3, c.cacheMemoryUsed, 4);
    scsi::putLittleEndian(reply, 7, c.cacheMemoryAvailable, 4);
    for (size_t k = 0; k < entries; ++k) {
        const CissControllerSettings::CacheReplies::Algorithm& a = c.algorithms[k];
        const size_t at = kFirstAlgorithm + kAlgorithmSize * k;
        reply[at] = a.type;
        reply[at + 1] = a.bytesPerCacheLine;
        scsi::putLittleEndian(reply, at + 2, a.fixedHeaderSize, 2);
        reply[at + 4] = a.dataVolumesPerCacheVolume;
        reply[at + 5] = a.maxCacheVolumeBits;
        reply[at + 6] = a.maxDataVolumeBits;
    }
}

void putConfigurationStatus(const CissControllerSettings::CacheReplies& c, std::vector<uint8_t>& reply) {
    if (reply.size() < 251) {
        return;
    }
    reply[8] = c.acceleratorUnavailable;
    scsi::putLittleEndian(reply, 4, c.readCacheSize, 2);
    scsi::putLittleEndian(reply, 6, c.writeCacheSize, 2);
    reply[15] = static_cast<uint8_t>((c.noBatteryWriteCache ? 0x02 : 0) | (c.waitingForCacheRoom ? 0x04 : 0));
    scsi::putLittleEndian(reply, 32, c.status, 4);
    scsi::putLittleEndian(reply, 36, c.disableReason, 2);
    scsi::putLittleEndian(reply, 38, c.totalCacheSize, 2);
    scsi::putLittleEndian(reply, 40, c.batteryPacks, 2);
    scsi::putLittleEndian(reply, 42, c.goodBatteries, 2);
    scsi::putLittleEndian(reply, 44, c.parityReadErrors, 2);
    scsi::putLittleEndian(reply, 46, c.parityWriteErrors, 2);
    scsi::putLittleEndian(reply, 208, c.failedBatteries, 2);
    reply[210] = c.cacheBoard ? 1 : 0;
    reply[217] = c.sizeShift;
    scsi::putLittleEndian(reply, 218, c.nonBatteryBackedSize, 2);
    reply[221] = c.autoRevision;
    reply[224] = c.currentReadPercent;
    reply[225] = c.currentWritePercent;
    reply[226] = c.defaultReadPercent;
    reply[227] = c.defaultWritePercent;
    reply[230] = static_cast<uint8_t>((c.canWaitForCacheRoom ? 0x04 : 0) | (c.canRecoverCacheModule ? 0x20 : 0));
    reply[250] = c.dirtyCache ? 0x01 : 0;
}

} // namespace

void CissController::putCacheIdentify(std::vector<uint8_t>& identify) const {
    if (identify.size() > 125) {
        identify[124] = settings_.cacheReplies.ssdCaching;
        identify[125] = settings_.cacheReplies.ssdCachingVersion;
    }
}

void CissController::putCacheReply(const scsi::Command& command, std::vector<uint8_t>& reply) const {
    const CissControllerSettings::CacheReplies& c = settings_.cacheReplies;
    if (command.cdb[6] == 0x66 && reply.size() >= 1260) {
        scsi::putLittleEndian(reply, 1256, c.memoryDataWidth, 2);
        scsi::putLittleEndian(reply, 1258, c.memoryTransferRate, 2);
        return;
    }
    if (command.cdb[6] != 0xC1) {
        return;
    }
    const uint32_t selector = static_cast<uint32_t>(scsi::getBigEndian(command.cdb, 2, 4));
    if (selector >> 16 == kCacheRamInformation) {
        putCacheRam(c, reply);
    } else {
        putConfigurationStatus(c, reply);
    }
}

} // namespace sim
