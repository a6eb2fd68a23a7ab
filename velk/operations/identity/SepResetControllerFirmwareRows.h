#pragma once
// The controllers behind which an enclosure processor may be reset into its
// new firmware, with the controller firmware each needs first.

#include <array>

#include "velk/operations/identity/ControllerFirmwareRow.h"

namespace Operations {

extern const std::array<ControllerFirmwareRow, 18> SepResetControllerFirmwareRows;

}  // namespace Operations
