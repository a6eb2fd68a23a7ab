#pragma once
// SSD caching on a controller that reports RAID features: support and
// enablement, the cacheable RAID levels, the cache memory and algorithms the
// firmware offers (one cache RAM information read) and the strip and stripe
// size limits of cache volumes.

#include <cstdint>

#include "velk/schema/ArrayController.h"

namespace Operations {

void PublishSSDCachingInfo(Schema::ArrayController& controller, const Schema::ArrayController::IdentifyReply& identify,
                           const Schema::ArrayController::FeaturePagesReply& featurePages, uint8_t pagesAvailable);

}  // namespace Operations
