#pragma once
// The cache sizes of the controller read: sizes, battery-backed part, parity
// error counts, transformation cache, surface-analysis firmware flag and the
// default and current read/write cache ratios, from the cache configuration
// status reply. Sends nothing.

#include <cstdint>

#include "velk/operations/controller/CacheStatusPublishers.h"
#include "velk/schema/ArrayController.h"

namespace Operations {

// Publishes the sizes and what follows from them; nothing on a controller
// that neither reports RAID features nor transforms without power from a
// transformation cache.
void PublishCacheSizes(Schema::ArrayController& controller, const CacheConfigStatusReply& cacheStatus,
                       const Schema::ArrayController::IdentifyReply& identify,
                       const Schema::ArrayController::FeaturePagesReply& featurePages, uint8_t pagesAvailable,
                       bool hasSplitCache);

// Publishes the default and the current read/write cache ratio.
void PublishCacheRatios(Schema::ArrayController& controller, const Schema::ArrayController::IdentifyReply& identify,
                        const CacheConfigStatusReply& cacheStatus);

}  // namespace Operations
