/*
 * Prints a float with six decimals through a zero-filled, snprintf-bounded buffer.
 */
#include "velk/core/FloatToString.h"

#include <cstdio>

namespace Common {

std::string FloatToString(float value) {
    char buffer[153] = {};
    std::snprintf(buffer, sizeof buffer, "%f", static_cast<double>(value));
    return buffer;
}

}  // namespace Common
