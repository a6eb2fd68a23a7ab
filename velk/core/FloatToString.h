#pragma once

#include <string>

namespace Common {

// The value printed with "%f" (operation timings).
std::string FloatToString(float value);

}  // namespace Common
