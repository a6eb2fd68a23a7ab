#pragma once
// The start of every top-down controller read: the controller's status
// reset to OK without a state, its firmware family, OEM id and adapter type
// from its name code, and the states its name code and firmware version
// alone decide.

#include "velk/schema/ArrayController.h"

namespace Operations {

// Answers the firmware family it published.
std::string PublishControllerIdentity(Schema::ArrayController& controller);

}  // namespace Operations
