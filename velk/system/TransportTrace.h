#pragma once
// Pieces of the transports' debug-log lines.

#include <cstdint>
#include <string>

namespace Core::SysMod {

// Request direction codes shared by every request block.
enum Direction : uint32_t {
    DirectionIn = 0,
    DirectionOut = 2,
    DirectionOutIn = 4,
    DirectionNone = 5,
};

// "In", "Out", "InOut", "None"; empty for any other code.
const char* DirectionName(uint32_t direction);

// Bytes as upper-case hex digits with no separator.
std::string HexBytes(const uint8_t* bytes, std::size_t count);

// "OK" or "Failed".
inline const char* StatusText(bool ok) { return ok ? "OK" : "Failed"; }

}  // namespace Core::SysMod
