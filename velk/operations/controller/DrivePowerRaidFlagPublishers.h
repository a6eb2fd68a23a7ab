#pragma once
// Flag publishers of the controller read for software RAID, RAID features,
// power modes (with the board power and survival mode) and drive support.
// Each reads its feature page when the controller has feature pages, else
// identify bits.

#include <cstdint>

#include "velk/schema/ArrayController.h"

namespace Operations {

// Feature page 10, subpage 1.
void PublishSoftwareRaidFlag(Schema::ArrayController& controller,
                             const Schema::ArrayController::IdentifyReply& identify,
                             const Schema::ArrayController::FeaturePagesReply& featurePages, uint8_t pagesAvailable);

// Feature page 2, subpage 1; reads the software-RAID flag published before it.
void PublishRaidFeatureFlags(Schema::ArrayController& controller,
                             const Schema::ArrayController::IdentifyReply& identify,
                             const Schema::ArrayController::FeaturePagesReply& featurePages, uint8_t pagesAvailable);

// Feature page 9, subpage 1; asks the controller for its board power and
// power mode when it supports a power mode.
void PublishPowerModes(Schema::ArrayController& controller, const Schema::ArrayController::IdentifyReply& identify,
                       const Schema::ArrayController::FeaturePagesReply& featurePages, uint8_t pagesAvailable);

// Feature page 6, subpage 1.
void PublishDriveSupportFlags(Schema::ArrayController& controller,
                              const Schema::ArrayController::IdentifyReply& identify,
                              const Schema::ArrayController::FeaturePagesReply& featurePages,
                              uint8_t pagesAvailable);

}  // namespace Operations
