#pragma once
// The controller's management side-band: which I2C and MCTP operations it
// supports, and its I2C clock, address and stretching and its MCTP endpoint
// id and PCI location (BMIC 0x80, told apart by the selector).

#include <cstdint>

#include "velk/schema/ArrayController.h"

namespace Operations {

// The six support and enable flags, from feature page 14, subpage 3, or for
// the models that report no page, from a successful I2C read.
void PublishI2CAndMCTPSupport(Schema::ArrayController& controller,
                              const Schema::ArrayController::IdentifyReply& identify,
                              const Schema::ArrayController::FeaturePagesReply& featurePages,
                              uint8_t pagesAvailable);

// The I2C and MCTP values, read as the support flags the controller already
// carries allow. Nothing is removed: a read that publishes nothing leaves
// the values of an earlier one.
void PublishI2CAndMCTPInfo(Schema::ArrayController& controller);

}  // namespace Operations
