#pragma once
// The cache publisher of the controller read: turns the cache configuration
// status reply, the identify data and the subsystem information into the
// controller's cache status and state, board, battery and cache-module
// attributes, and hands the sizes to the size publisher. Sends nothing.

#include <cstdint>
#include <string>

#include "velk/commands/ControllerRecords.h"
#include "velk/core/CopyPtr.h"
#include "velk/schema/ArrayController.h"

namespace Operations {

using CacheConfigStatusReply = Common::copy_ptr<_CACHE_CONFIG_STATUS>;
using SubsystemInformationReply = Common::copy_ptr<ControllerRecord<2048>>;

// Publishes the cache and battery attributes; some cache conditions also set
// the controller state.
void PublishCacheInformation(Schema::ArrayController& controller, const CacheConfigStatusReply& cacheStatus,
                             const Schema::ArrayController::IdentifyReply& identify,
                             const SubsystemInformationReply& subsystemInformation,
                             const Schema::ArrayController::FeaturePagesReply& featurePages, uint8_t pagesAvailable);

// The cache is in use: cache operations supported, and either not a
// software-RAID controller or one with a cache board (as the controller's
// attributes say at the moment of asking).
bool IsCacheActive(const Schema::ArrayController& controller);

// The battery status text from the reply alone: empty without batteries or
// cache board, failed when a battery failed, else OK when every pack is
// good and not fully charged otherwise.
std::string GetBatteryStatus(Schema::ArrayController& controller, const CacheConfigStatusReply& cacheStatus);

}  // namespace Operations
