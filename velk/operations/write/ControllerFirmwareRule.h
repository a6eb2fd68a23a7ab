#pragma once
// Whether an array controller's firmware admits an operation under a list of
// controller firmware rows (velk/operations/identity/ControllerFirmwareRow.h).

#include <span>

#include "velk/core/Filter.h"
#include "velk/core/SharedPtr.h"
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

// The rule applied to the array controller at or below `controller` (the
// controller itself first): leaves the result alone when the rows admit its
// firmware; else makes it unavailable with
// ATTR_VALUE_UNAVAILABLE_REASON_REQUIRE_CONTROLLER_FIRMWARE_UPGRADE, or with
// ATTR_VALUE_UNAVAILABLE_REASON_NOT_APPLICABLE when there is no array
// controller there.
void ApplyControllerFirmwareRows(const Common::shared_ptr<Core::Device>& controller,
                                 std::span<const ControllerFirmwareRow> rows, Core::FilterReturn& result);

}  // namespace Operations
