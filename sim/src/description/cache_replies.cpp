// A controller's "cache": the SSD caching bytes of its identify reply, the
// configuration status of SENSE CONTROLLER CACHE CONFIGURATION STATUS, its
// cache RAM information and the cache module's memory.
#include "storage_fields.h"

namespace sim::description {
namespace {

using CacheReplies = CissControllerSettings::CacheReplies;

void readConfigurationStatus(Object& o, CacheReplies& c) {
    o.field("readCacheSize", c.readCacheSize);
    o.field("writeCacheSize", c.writeCacheSize);
    o.field("noBatteryWriteCache", c.noBatteryWriteCache);
    o.field("waitingForCacheRoom", c.waitingForCacheRoom);
    o.field("status", c.status);
    o.field("disableReason", c.disableReason);
    o.field("totalCacheSize", c.totalCacheSize);
    o.field("batteryPacks", c.batteryPacks);
    o.field("goodBatteries", c.goodBatteries);
    o.field("parityReadErrors", c.parityReadErrors);
    o.field("parityWriteErrors", c.parityWriteErrors);
    o.field("failedBatteries", c.failedBatteries);
    o.field("cacheBoard", c.cacheBoard);
    o.field("sizeShift", c.sizeShift, uint8_t{0}, uint8_t{31});
    o.field("nonBatteryBackedSize", c.nonBatteryBackedSize);
    o.field("autoRevision", c.autoRevision);
    o.field("currentReadPercent", c.currentReadPercent, uint8_t{0}, uint8_t{100});
    o.field("currentWritePercent", c.currentWritePercent, uint8_t{0}, uint8_t{100});
    o.field("defaultReadPercent", c.defaultReadPercent, uint8_t{0}, uint8_t{100});
    o.field("defaultWritePercent", c.defaultWritePercent, uint8_t{0}, uint8_t{100});
    o.field("canWaitForCacheRoom", c.canWaitForCacheRoom);
    o.field("canRecoverCacheModule", c.canRecoverCacheModule);
    o.field("dirtyCache", c.dirtyCache);
    o.field("acceleratorUnavailable", c.acceleratorUnavailable);
}

CacheReplies::Algorithm readAlgorithm(const Value& v) {
    CacheReplies::Algorithm a;
    v.object([&](Object& o) {
        o.field("type", a.type);
        o.field("bytesPerCacheLine", a.bytesPerCacheLine);
        o.field("fixedHeaderSize", a.fixedHeaderSize);
        o.field("dataVolumesPerCacheVolume", a.dataVolumesPerCacheVolume);
        o.field("maxCacheVolumeBits", a.maxCacheVolumeBits);
        o.field("maxDataVolumeBits", a.maxDataVolumeBits);
    });
    return a;
}

} // namespace

void readCacheRepliesFields(Object& o, CissControllerSettings& s) {
    o.optional("cache", [&](const Value& f) {
        f.object([&](Object& r) {
            CacheReplies& c = s.cacheReplies;
            r.field("ssdCaching", c.ssdCaching);
            r.field("ssdCachingVersion", c.ssdCachingVersion);
            readConfigurationStatus(r, c);
            r.field("memoryDataWidth", c.memoryDataWidth);
            r.field("memoryTransferRate", c.memoryTransferRate);
            r.field("cacheMemoryUsed", c.cacheMemoryUsed);
            r.field("cacheMemoryAvailable", c.cacheMemoryAvailable);
            r.optional("algorithms", [&](const Value& list) {
                list.array([&](const Value& e) { c.algorithms.push_back(readAlgorithm(e)); });
                if (c.algorithms.size() > 71) {
                    list.fail("more algorithm entries than the reply holds (71)");
                }
            });
            r.optional("claimedCacheRamLength", [&](const Value& v) { c.claimedCacheRamLength = v.integer<uint16_t>(); });
        });
    });
}

} // namespace sim::description
