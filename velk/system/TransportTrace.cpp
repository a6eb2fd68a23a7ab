/*
 * Text helpers for transport debug-log lines: direction codes become short names, and byte buffers
 * become contiguous hex.
 */
#include "velk/system/TransportTrace.h"

#include "velk/core/HexText.h"

namespace Core::SysMod {

const char* DirectionName(uint32_t direction)
{
    switch (direction) {
    case DirectionIn: return "In";
    case DirectionOut: return "Out";
    // DirectionOutIn prints as "InOut".
    case DirectionOutIn: return "InOut";
    case DirectionNone: return "None";
    // Unknown codes give an empty string rather than a null pointer.
    default: return "";
    }
}

std::string HexBytes(const uint8_t* bytes, std::size_t count)
{
    return Common::BytesToHexString(bytes, count, "");
}

}  // namespace Core::SysMod
