#pragma once
// The controller read's two settings publishers: the configurable behaviour
// the controller reports in SENSE CONTROLLER PARAMETERS (with the port modes
// of SENSE SUBSYSTEM INFORMATION and the support flags earlier publishers of
// the same read left on the controller), and the surface-analysis settings of
// SENSE SURFACE STATUS. Neither sends a command.

#include <cstdint>
#include <string>

#include "velk/commands/ControllerCommandTraits.h"
#include "velk/core/CopyPtr.h"
#include "velk/schema/ArrayController.h"

namespace Operations {

// Port modes and the controller mode they give, POST prompt time-out, drive
// write cache, boot volumes, priorities, elevator sort, queue depth, write
// and error-handling policies, right PHYs, driver notification, latency
// scheduler, cache error handling and rebuild mode. `text` is not read.
void PublishControllerSettings(Schema::ArrayController& controller,
                               const Schema::ArrayController::IdentifyReply& identify,
                               const Common::copy_ptr<SenseControllerParametersTrait::Record>& parameters,
                               const Common::copy_ptr<SenseSubsystemInformationTrait::Record>& subsystemInformation,
                               const std::string& text,
                               const Schema::ArrayController::FeaturePagesReply& featurePages,
                               uint8_t pagesAvailable);

// Surface-analysis delay, aggressive mode and parallel surface scans.
void PublishSurfaceAnalysisSettings(Schema::ArrayController& controller,
                                    const Schema::ArrayController::IdentifyReply& identify,
                                    const Common::copy_ptr<SenseSurfaceStatusTrait::Record>& surfaceStatus);

}  // namespace Operations
