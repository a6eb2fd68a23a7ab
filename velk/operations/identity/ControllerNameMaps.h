#pragma once
// The process-wide maps that name controllers beside the identity table:
// subsystem-id text to name code, name code to firmware family, name code to
// OEM id. They are filled once, by the first controller-name look-up.

#include <string>

#include "velk/core/Map.h"

namespace Operations {

using ControllerNameMap = Common::map<std::string, std::string>;

// Keyed by the decimal text of subsystem vendor id * 65536 + subsystem id.
ControllerNameMap& SubsystemIdNames();
ControllerNameMap& FirmwareFamilyByName();
ControllerNameMap& OemIdByName();

// Whether the maps were filled.
bool ControllerNameMapsBuilt();
// Fills the maps from the built-in rows, then files the generic name code
// under the unknown family.
void BuildControllerNameMaps();

}  // namespace Operations
