#pragma once
// Where an adapter sits: its slot text (address field 5) from the device
// node's UI number, and its PCI position (field 15) from the node's location
// information.

#include "velk/system/DeviceAddress.h"

#include "platform/config_manager.h"

#include <cstdint>
#include <string>

namespace Core::SysMod {

// Field 5 from the node's UI number: "UNKNOWN" when it cannot be read or is 0.
void FormatSlotLocation(DEVINST node, DeviceAddress& fields);

// The slot text of a UI number other than 0, bytes b0 (lowest) to b3, all
// numbers decimal: on a cell platform "C:0:0:" and the five digits of the
// number as d0:d1:d2:d3d4 (a number of more digits is not known); else
// "M:b3:b2:b1-high-nibble:b1-low-nibble:b0" when b0 is above 0x80, "T:b1:b2"
// when the number is above 0xFF, else "S:b0".
std::string SlotLocationText(uint32_t uiNumber, bool cellPlatform);

// "PCI bus B, device D, function F" gives "FFFF" and the low bytes of B, D
// and F as two upper-case hex digits each; any other text "FFFFFFFFFF".
std::string FormatPciLocation(const std::string& locationInfo);

}  // namespace Core::SysMod
