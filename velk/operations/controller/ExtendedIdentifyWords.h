#pragma once
// The two feature words of the extended identify data, each read only when
// the identify data is valid beyond it; otherwise every bit counts as clear.

#include <cstdint>

#include "velk/schema/ArrayController.h"

namespace Operations {

// The 32-bit value at identify byte 268, or 0.
uint32_t ExtendedFeatureWord268(const Schema::ArrayController::IdentifyReply& identify);
// The 32-bit value at identify byte 286, or 0.
uint32_t ExtendedFeatureWord286(const Schema::ArrayController::IdentifyReply& identify);

}  // namespace Operations
