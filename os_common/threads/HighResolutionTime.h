#pragma once

#include <cstdint>

// A reading of the performance counter in whole seconds and nanoseconds.
struct HighResolutionTime {
    uint64_t seconds;
    uint64_t nanoseconds;
};

HighResolutionTime highResolutionNow();

// Seconds from earlier to later, kept to whole nanoseconds.
double secondsBetween(const HighResolutionTime& earlier, const HighResolutionTime& later);
