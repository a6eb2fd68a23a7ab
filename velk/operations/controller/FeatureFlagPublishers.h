#pragma once
// Flag publishers of the controller read that send no command: ports and
// domains (with the default port rate limit), I/O bypass, firmware features,
// and the runtime connector mode with driver notification. Each reads its
// feature page when the controller has feature pages, else identify bits.

#include <cstdint>

#include "velk/schema/ArrayController.h"

namespace Operations {

// Feature page 5, subpage 1.
void PublishPortAndDomainFlags(Schema::ArrayController& controller,
                               const Schema::ArrayController::IdentifyReply& identify,
                               const Schema::ArrayController::FeaturePagesReply& featurePages,
                               uint8_t pagesAvailable);

// Feature page 8, subpage 1; nothing when the controller reports no RAID
// features.
void PublishIOBypassFlags(Schema::ArrayController& controller, const Schema::ArrayController::IdentifyReply& identify,
                          const Schema::ArrayController::FeaturePagesReply& featurePages, uint8_t pagesAvailable);

// Feature page 12, subpage 1.
void PublishFirmwareFeatureFlags(Schema::ArrayController& controller,
                                 const Schema::ArrayController::IdentifyReply& identify,
                                 const Schema::ArrayController::FeaturePagesReply& featurePages,
                                 uint8_t pagesAvailable);

// Feature page 14, subpage 5; both flags false without feature pages.
void PublishConnectorModeFlags(Schema::ArrayController& controller,
                               const Schema::ArrayController::IdentifyReply& identify,
                               const Schema::ArrayController::FeaturePagesReply& featurePages,
                               uint8_t pagesAvailable);

}  // namespace Operations
