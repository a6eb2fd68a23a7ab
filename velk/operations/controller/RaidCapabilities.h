#pragma once
// The RAID levels and stripe sizes a controller allows, as a capability tree
// built from the attributes the controller information read published, and
// the tests that tell how far a controller's identify data is extended.

#include "velk/core/Capability.h"
#include "velk/core/Device.h"
#include "velk/core/SharedPtr.h"
#include "velk/schema/ArrayController.h"

namespace Operations {

// Root, the RAID class, one instance per offered level and under each its
// stripe-size class with the allowed sizes ascending. The empty root when no
// array controller is found from the device.
Common::shared_ptr<Core::Capability> BuildRaidCapabilities(Common::shared_ptr<Core::Device> device);

// The extended identify data is present (feature word bit 20) and valid
// beyond byte 268, respectively beyond byte 286.
bool IsExtendedIdentifyValid(Schema::ArrayController::IdentifyReply identify);
bool IsExtendedIdentifyLengthAbove286(Schema::ArrayController::IdentifyReply identify);
// The controller answers SENSE FEATURE PAGES: extended data valid and bit 31
// of the extended feature word.
bool AreFeaturePagesSupported(const Schema::ArrayController::IdentifyReply& identify);

}  // namespace Operations
