#pragma once
// The controllers behind which enclosure processors and enclosures may be
// flashed, with the controller firmware each needs first.

#include <array>

#include "velk/operations/identity/ControllerFirmwareRow.h"

namespace Operations {

extern const std::array<ControllerFirmwareRow, 9> SepControllerFirmwareRows;

}  // namespace Operations
