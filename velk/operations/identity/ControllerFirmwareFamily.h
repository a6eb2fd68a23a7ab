#pragma once
// What a controller's name code tells: its firmware family, its OEM id, and
// whether the operating system bound it to a driver that must not run it.

#include <cstdint>
#include <string>

namespace Operations {

// The family of the name code's first identity-table row, else the family
// map's, else ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_SULVANE for
// ATTR_VALUE_CONTROLLER_NAME_GENERIC_SULVANE, else
// ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_UNKNOWN. Fills the name maps first
// when they are empty.
std::string GetControllerFirmwareFamily(const std::string& nameCode);

// The family of the first identity-table row with the name code; false (and
// family untouched) for an empty or unknown name code.
bool FindStaticControllerFirmwareFamily(const std::string& nameCode, std::string& family);

// The OEM id of the name code's first identity-table row, else the OEM map's,
// else ATTR_VALUE_CONTROLLER_OEM_ID_PMC. Never fills the maps.
std::string GetControllerOemId(const std::string& nameCode);

// A controller of the SULVANE family under the "ARCHBA" driver (adapter
// type 2).
bool IsBadDriverBinding(const std::string& nameCode, const uint32_t* adapterType);

}  // namespace Operations
