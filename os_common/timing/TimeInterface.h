#pragma once

#include <cstdint>
#include <ctime>

// Source of the calendar time and its local broken-down form.
class TimeInterface {
public:
    virtual ~TimeInterface() = default;

    // Seconds since 1970, or -1 when unavailable.
    virtual int64_t now() = 0;
    // The local broken-down time of a calendar time (kept until the calling
    // thread's next call), or null when it cannot be converted.
    virtual const std::tm* localTime(int64_t calendarTime) = 0;
};
