#pragma once
// The direction codes that every request block of the library shares, and
// how each driver's own record spells them.

#include <cstdint>

namespace Core::SysMod {

enum Direction : uint32_t {
    DirectionIn = 0,
    DirectionOut = 2,
    DirectionOutIn = 4,
    DirectionNone = 5,
};

// Data goes from the caller to the device.
inline bool WritesData(uint32_t direction) { return direction == DirectionOut || direction == DirectionOutIn; }
// Data comes back from the device to the caller.
inline bool ReadsData(uint32_t direction) { return direction == DirectionIn || direction == DirectionOutIn; }

// A driver's code for each direction, and for any other value.
struct DirectionCodes {
    uint32_t in;
    uint32_t out;
    uint32_t outIn;
    uint32_t none;
    uint32_t other;
};

inline uint32_t DriverDirection(uint32_t direction, const DirectionCodes& codes)
{
    switch (direction) {
    case DirectionIn: return codes.in;
    case DirectionOut: return codes.out;
    case DirectionOutIn: return codes.outIn;
    case DirectionNone: return codes.none;
    default: return codes.other;
    }
}

// The controller and CSMI pass-throughs: 1 read, 2 write, 4 no data.
constexpr DirectionCodes PassThroughDirections = {1, 2, 2, 4, 0};

}  // namespace Core::SysMod
