#pragma once
// Five flag publishers of the controller read: split cache, write cache
// without battery, SMR virtualization, erase/sanitize/rebuild support and the
// requery command. Each takes its facts from the feature pages when the
// controller offers them and from the identify data otherwise; none sends a
// command.

#include <cstdint>

#include "velk/schema/ArrayController.h"

namespace Operations {

void PublishSplitCacheFlags(Schema::ArrayController& controller, const Schema::ArrayController::IdentifyReply& identify,
                            const Schema::ArrayController::FeaturePagesReply& featurePages, uint8_t pagesAvailable);

void PublishNoBatteryWriteCacheFlag(Schema::ArrayController& controller,
                                    const Schema::ArrayController::IdentifyReply& identify,
                                    const Schema::ArrayController::FeaturePagesReply& featurePages,
                                    uint8_t pagesAvailable);

void PublishSmrVirtualizationFlag(Schema::ArrayController& controller,
                                  const Schema::ArrayController::IdentifyReply& identify,
                                  const Schema::ArrayController::FeaturePagesReply& featurePages,
                                  uint8_t pagesAvailable);

void PublishEraseAndRebuildFlags(Schema::ArrayController& controller,
                                 const Schema::ArrayController::IdentifyReply& identify,
                                 const Schema::ArrayController::FeaturePagesReply& featurePages,
                                 uint8_t pagesAvailable);

void PublishRequeryCommandFlag(Schema::ArrayController& controller,
                               const Schema::ArrayController::IdentifyReply& identify,
                               const Schema::ArrayController::FeaturePagesReply& featurePages, uint8_t pagesAvailable);

}  // namespace Operations
