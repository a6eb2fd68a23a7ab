#pragma once
// The controller's expansion abilities (SENSE EXPANSION ABILITY), read when
// the controller says it can report them: feature page 4/1 bit 0 when it
// offers feature pages, else bit 22 of the identify word at 184.

#include <cstdint>

#include "velk/schema/ArrayController.h"

namespace Operations {

// On a successful read: the powerless-transformation flag and the
// transformation cache size go to the controller object, and the volume
// expansion, stripe migration, RAID migration and volume extension flags
// become attributes. A failed read changes nothing and reports nothing.
void ReadExpansionAbility(Schema::ArrayController& controller, const Schema::ArrayController::IdentifyReply& identify,
                          const Schema::ArrayController::FeaturePagesReply& featurePages, uint8_t pagesAvailable);

}  // namespace Operations
