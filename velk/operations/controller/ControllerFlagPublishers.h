#pragma once
// The controller read's fifteen flag publishers, run as one step.

#include <cstdint>

#include "velk/core/DeviceOperation.h"
#include "velk/schema/ArrayController.h"

namespace Operations {

// Runs, in this order: split cache, SSD caching, software RAID, RAID
// features, write cache without battery, ports and domains, I/O bypass,
// power modes, SMR virtualization, drive support, erase and rebuild,
// firmware features, requery command, I2C and MCTP support, connector
// modes. None of them is given the operation's result.
void PublishControllerFlags(Core::DeviceOperation& operation, Schema::ArrayController& controller,
                            Schema::ArrayController::IdentifyReply& identify,
                            Schema::ArrayController::FeaturePagesReply& featurePages, uint8_t pagesAvailable);

}  // namespace Operations
