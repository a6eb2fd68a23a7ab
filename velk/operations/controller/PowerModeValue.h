#pragma once
// The text of a controller power-mode code, as the power publisher shows the
// configured and the operational mode.

#include <string>

namespace Operations {

// 0 invalid, 1 low, 2 low automated, 4 performant; the empty text for any
// other code.
std::string GetPowerModeValue(int mode);

}  // namespace Operations
