#pragma once
// Pieces of the transports' debug-log lines.

#include "velk/system/Direction.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace Core::SysMod {

// "In", "Out", "InOut", "None"; empty for any other code.
const char* DirectionName(uint32_t direction);

// Bytes as upper-case hex digits with no separator.
std::string HexBytes(const uint8_t* bytes, std::size_t count);

// "OK" or "Failed".
inline const char* StatusText(bool ok) { return ok ? "OK" : "Failed"; }

}  // namespace Core::SysMod
