#pragma once
// Publishes the modes a controller supports (HBA, Plexor, mixed), the mode it
// runs in, a pending mode change and the large-write cache bypass threshold.

#include "velk/core/DeviceOperation.h"
#include "velk/schema/ArrayController.h"

namespace Operations {

// Sends SENSE CONTROLLER PARAMETERS when the controller supports any of the
// modes; its failure goes into a result of its own.
void PublishHbaModeInfo(Core::DeviceOperation& operation, Schema::ArrayController& controller,
                        Schema::ArrayController::IdentifyReply& identify,
                        const Schema::ArrayController::FeaturePagesReply& featurePages, bool featurePagesAvailable);

}  // namespace Operations
