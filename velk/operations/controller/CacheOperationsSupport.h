#pragma once
// Whether the controller supports cache operations: from feature page 1/1
// when the controller offers feature pages, else from the extended identify
// data, else from the cache configuration status.

#include <cstdint>

#include "velk/operations/controller/CacheStatusPublishers.h"
#include "velk/schema/ArrayController.h"

namespace Operations {

// With pages available: bit 2 of page 1/1's first data byte (absent or empty
// page: false). Else, with identify data valid beyond 286: bit 7 of byte 286
// clear. Else: byte 210 of the cache configuration status is not 0.
bool IsCacheOperationsSupported(const Schema::ArrayController::IdentifyReply& identify,
                                const CacheConfigStatusReply& cacheConfigStatus,
                                const Schema::ArrayController::FeaturePagesReply& featurePages,
                                uint8_t pagesAvailable);

}  // namespace Operations
