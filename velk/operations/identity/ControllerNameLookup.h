#pragma once
// Names a controller by its PCI identifiers. Both identifiers come as the
// decimal text of a 32-bit number: the subsystem id (subsystem vendor id in
// the high 16 bits, subsystem id in the low) and the device id (vendor id
// high, device id low). The subsystem pair comes first.

#include <string>

namespace Operations {

// The name code (an ATTR_VALUE_CONTROLLER_NAME_* text) from the identity
// table, else from the subsystem-id map, else ATTR_VALUE_CONTROLLER_NAME_GENERIC
// while the generic-controller switch is on, else the empty text. Fills the
// name maps on its first call; two empty texts after that answer the empty
// text at once.
std::string LookupControllerName(const std::string& subsystemId, const std::string& deviceId);

// The name code of the first identity-table row that matches; false (and
// nameCode untouched) when none does or the subsystem-id text is empty.
bool FindStaticControllerName(const std::string& subsystemId, const std::string& deviceId, std::string& nameCode);

}  // namespace Operations
