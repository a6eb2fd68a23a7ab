#pragma once
// Whether an array controller's firmware admits an operation under a list of
// controller firmware rows (velk/operations/identity/ControllerFirmwareRow.h).

#include <span>

#include "velk/operations/identity/ControllerFirmwareRow.h"

namespace Core {
class Device;
}

namespace Operations {

// True when one of the rows matches the controller: its firmware version is
// ATTR_NAME_FIRMWARE_VERSION read as a leading decimal number (0 when
// absent), its name ATTR_NAME_CONTROLLER_NAME (read only when the version is
// present), its family ATTR_NAME_CONTROLLER_FIRMWARE_FAMILY; names and
// families compare exactly, versions as 32-bit floating-point values.
bool MatchesControllerFirmwareRows(Core::Device& controller, std::span<const ControllerFirmwareRow> rows);

// The rows of the enclosure-processor and enclosure firmware flashes.
bool SepControllerFirmwareRule(Core::Device& controller);

}  // namespace Operations
