/*
 * Splits performance-counter readings into seconds and nanoseconds and measures the signed span
 * between two readings.
 */
#include "os_common/threads/HighResolutionTime.h"

#include "platform/clock.h"

HighResolutionTime highResolutionNow()
{
    LARGE_INTEGER count{};
    LARGE_INTEGER frequency{};
    QueryPerformanceCounter(&count);
    QueryPerformanceFrequency(&frequency);
    const uint64_t ticks = static_cast<uint64_t>(count.QuadPart);
    // A zero or negative frequency is taken as 1, so the divisions below cannot divide by zero.
    const uint64_t perSecond = frequency.QuadPart > 0 ? static_cast<uint64_t>(frequency.QuadPart) : 1;
    // With 10,000,000 ticks per second, 25,000,003 ticks give 2 s and a remainder of 5,000,003
    // ticks, which is 500,000,300 ns.
    const uint64_t remainder = ticks % perSecond;
    // remainder < perSecond, so the product stays far below 2^64 for any
    // frequency up to a few GHz.
    return HighResolutionTime{ticks / perSecond, remainder * 1000000000ull / perSecond};
}

double secondsBetween(const HighResolutionTime& earlier, const HighResolutionTime& later)
{
    // Seconds are subtracted before scaling to keep the value in int64 range; later before earlier
    // gives a negative result.
    const int64_t nanoseconds =
        (static_cast<int64_t>(later.seconds) - static_cast<int64_t>(earlier.seconds)) * 1000000000ll +
        (static_cast<int64_t>(later.nanoseconds) - static_cast<int64_t>(earlier.nanoseconds));
    return static_cast<double>(nanoseconds) / 1e9;
}
