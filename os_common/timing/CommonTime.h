#pragma once

#include <ctime>
#include <memory>
#include <string>

#include "os_common/exception_handling/RuntimeExceptionBase.h"

class TimeInterface;

// "Jan" to "Dec" for 0 to 11; empty for any other index.
std::string monthName(int index);

// The local time taken at construction or at the last update; prints as
// "Jan 5 09:03:07" (month name, day, hours:minutes:seconds).
class CommonTime {
public:
    class BadCalendarTimeException : public RuntimeExceptionBase {
    public:
        BadCalendarTimeException(const std::string& file, int32_t line)
            : RuntimeExceptionBase("Failed to get calendar time_t", file, line) {}
    };
    class NullLocalTimeTimeException : public RuntimeExceptionBase {
    public:
        NullLocalTimeTimeException(const std::string& file, int32_t line)
            : RuntimeExceptionBase("Failed to get local time data", file, line) {}
    };

    // Takes the current local time from the process-wide time source.
    CommonTime();
    // Takes it from the given source (which must outlive this object).
    explicit CommonTime(TimeInterface& source);
    CommonTime(const CommonTime& other);
    CommonTime& operator=(const CommonTime& other);
    virtual ~CommonTime();

    // Replaces the kept time by the current local time; on failure nothing is kept.
    void update();
    // "ERROR" when no time is kept.
    std::string toString() const;
    // The kept broken-down time, or null.
    const std::tm* brokenDown() const;

private:
    TimeInterface* source_;
    std::unique_ptr<std::tm> kept_;
};
