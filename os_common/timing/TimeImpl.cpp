#include "os_common/timing/TimeImpl.h"

#include "platform/clock.h"

int64_t TimeImpl::now()
{
    return static_cast<int64_t>(plat::now_time_t());
}

const std::tm* TimeImpl::localTime(int64_t calendarTime)
{
    // Like the run-time library's conversion: one result buffer per thread.
    thread_local std::tm converted{};
    if (calendarTime < 0 || !plat::localtime(static_cast<time_t>(calendarTime), &converted)) {
        return nullptr;
    }
    return &converted;
}

TimeImpl& globalTimeImpl()
{
    static TimeImpl instance;
    return instance;
}
