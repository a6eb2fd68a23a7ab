/*
 * Keeps its own copy of one local broken-down time, taken from a TimeInterface, and prints it as
 * month name, day and clock time. update asks the source for the calendar time, converts it, and
 * copies the fields into an owned std::tm, because the source's result buffer is reused by the
 * same thread's next conversion. A copy of a CommonTime gets its own duplicate of the kept time
 * but shares the source pointer.
 */
#include "os_common/timing/CommonTime.h"

#include <cstdio>
#include <new>

#include "os_common/timing/TimeImpl.h"

namespace {
const char* const kSourceFile = "..\\os_common\\timing\\commonTime";
}

std::string monthName(int index)
{
    // Indexed like tm_mon, which counts from 0, so tm_mon 4 gives "May".
    static const char* const names[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    if (index < 0 || index > 11) {
        return std::string();
    }
    return names[index];
}

CommonTime::CommonTime() : CommonTime(globalTimeImpl()) {}

CommonTime::CommonTime(TimeInterface& source) : source_(&source)
{
    update();
}

// A copy of an object that keeps nothing also keeps nothing.
CommonTime::CommonTime(const CommonTime& other)
    : source_(other.source_), kept_(other.kept_ ? std::make_unique<std::tm>(*other.kept_) : nullptr)
{
}

CommonTime& CommonTime::operator=(const CommonTime& other)
{
    if (this != &other) {
        source_ = other.source_;
        kept_ = other.kept_ ? std::make_unique<std::tm>(*other.kept_) : nullptr;
    }
    return *this;
}

CommonTime::~CommonTime() = default;

void CommonTime::update()
{
    // Cleared first, so that any exception below leaves nothing kept and toString then returns
    // "ERROR".
    kept_.reset();
    const int64_t calendarTime = source_->now();
    if (calendarTime == -1) {
        throw BadCalendarTimeException(kSourceFile, __LINE__);
    }
    const std::tm* local = source_->localTime(calendarTime);
    if (local == nullptr) {
        throw NullLocalTimeTimeException(kSourceFile, __LINE__);
    }
    // A failed allocation is reported with the same local-time exception as a failed conversion.
    std::tm* copy = new (std::nothrow) std::tm{};
    if (copy == nullptr) {
        throw NullLocalTimeTimeException(kSourceFile, __LINE__);
    }
    // Only the standard fields are copied; anything else in the struct stays zero from the
    // value-initialisation above.
    copy->tm_sec = local->tm_sec;
    copy->tm_min = local->tm_min;
    copy->tm_hour = local->tm_hour;
    copy->tm_mday = local->tm_mday;
    copy->tm_mon = local->tm_mon;
    copy->tm_year = local->tm_year;
    copy->tm_wday = local->tm_wday;
    copy->tm_yday = local->tm_yday;
    copy->tm_isdst = local->tm_isdst;
    kept_.reset(copy);
}

std::string CommonTime::toString() const
{
    if (!kept_) {
        return "ERROR";
    }
    char clock[40];
    // Hours, minutes and seconds are padded to two digits; the day is not.
    std::snprintf(clock, sizeof(clock), "%02d:%02d:%02d", kept_->tm_hour, kept_->tm_min, kept_->tm_sec);
    return monthName(kept_->tm_mon) + " " + std::to_string(kept_->tm_mday) + " " + clock;
}

const std::tm* CommonTime::brokenDown() const
{
    return kept_.get();
}
