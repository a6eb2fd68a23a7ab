#pragma once
// Publishes the controller's RAID limits, drive counts, family flags, PCIe
// link, path support, recovery ROM and firmware identity from its identify
// data; runs the encryption publisher on the way.

#include "velk/core/DeviceOperation.h"
#include "velk/schema/ArrayController.h"

namespace Operations {

void PublishIdentifyDetails(Core::DeviceOperation& operation, Schema::ArrayController& controller,
                            Schema::ArrayController::IdentifyReply& identify,
                            const Schema::ArrayController::FeaturePagesReply& featurePages, bool featurePagesAvailable);

}  // namespace Operations
