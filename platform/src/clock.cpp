/*
 * Implements the Windows time calls over the scheduler's microsecond clock, so ticks, performance
 * counters and sleeps all follow scheduler time. Calendar time comes from a process-wide wall
 * clock. It pins one host instant to one scheduler instant and then advances only as the scheduler
 * does, and a test can rebase it. Local time is UTC shifted by the current machine's fixed offset
 * in minutes, with no daylight saving.
 */
#include "platform/clock.h"

#include <chrono>
#include <mutex>
#include <thread>

#include "platform/error.h"
#include "platform/thread.h"
#include "scheduler.h"
#include "sim/machine.h"

using plat::detail::Scheduler;

namespace {

// Seconds from the FILETIME epoch of 1601-01-01 to the Unix epoch; FILETIME counts 100-nanosecond
// ticks from the earlier one.
constexpr int64_t kUnixToFileTimeSeconds = 11644473600LL;

// The wall clock runs with the stand-in clock from a base instant.
struct WallClock {
    std::mutex mutex;
    int64_t baseUnixUs = 0;
    uint64_t baseTickUs = 0;

    // Reads the host clock once, on first use; from then on the wall time moves only with the
    // scheduler's clock.
    WallClock() {
        using namespace std::chrono;
        baseUnixUs = duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
        baseTickUs = Scheduler::instance().nowUs();
    }
    int64_t nowUnixUs() {
        std::lock_guard<std::mutex> guard(mutex);
        // Example: with base 1,000,000 us taken at tick 500, a reading at tick 2,500 gives
        // 1,002,000.
        return baseUnixUs + static_cast<int64_t>(Scheduler::instance().nowUs() - baseTickUs);
    }
    void set(int64_t unixUs) {
        std::lock_guard<std::mutex> guard(mutex);
        baseUnixUs = unixUs;
        baseTickUs = Scheduler::instance().nowUs();
    }
};

WallClock& wallClock() {
    static WallClock* clock = new WallClock;
    return *clock;
}

void toSystemTime(int64_t unixUs, SYSTEMTIME* out) {
    int64_t seconds = unixUs / 1000000;
    int64_t micros = unixUs % 1000000;
    // Floors toward the earlier second for negative times: -1 us becomes second -1 with 999,999
    // us, which is 23:59:59.999 on 1969-12-31.
    if (micros < 0) {
        micros += 1000000;
        --seconds;
    }
    std::tm tm{};
    const time_t t = static_cast<time_t>(seconds);
    gmtime_r(&t, &tm);
    out->wYear = static_cast<WORD>(tm.tm_year + 1900);
    out->wMonth = static_cast<WORD>(tm.tm_mon + 1);
    out->wDayOfWeek = static_cast<WORD>(tm.tm_wday);
    out->wDay = static_cast<WORD>(tm.tm_mday);
    out->wHour = static_cast<WORD>(tm.tm_hour);
    out->wMinute = static_cast<WORD>(tm.tm_min);
    out->wSecond = static_cast<WORD>(tm.tm_sec);
    out->wMilliseconds = static_cast<WORD>(micros / 1000);
}

} // namespace

void Sleep(DWORD milliseconds) {
    Scheduler& s = Scheduler::instance();
    // A zero sleep only gives up the turn. It counts as a poll, lets the scheduler run others, and
    // then yields the host thread once the scheduler lock is released.
    if (milliseconds == 0) {
        plat::detail::notePoll(__func__);
        plat::checkAbandoned();
        {
            Scheduler::Lock lock(s.mutex());
            s.yieldIdle(lock);
        }
        std::this_thread::yield();
        return;
    }
    plat::detail::noteCall(__func__);
    Scheduler::Lock lock(s.mutex());
    // The wake condition always returns false; the millisecond count is passed as the wait's
    // limit.
    s.wait(lock, s.self(lock), nullptr, 0, milliseconds, true, [] { return false; });
}

// Truncates to 32 bits, so the value wraps after 2^32 ms, about 49.7 days.
DWORD GetTickCount() { return static_cast<DWORD>(GetTickCount64()); }

ULONGLONG GetTickCount64() {
    plat::detail::notePoll(__func__);
    return Scheduler::instance().nowUs() / 1000u;
}

BOOL QueryPerformanceCounter(LARGE_INTEGER* count) {
    plat::detail::notePoll(__func__);
    count->QuadPart = static_cast<LONGLONG>(Scheduler::instance().nowUs());
    return TRUE;
}

BOOL QueryPerformanceFrequency(LARGE_INTEGER* frequency) {
    // One count per microsecond, matching QueryPerformanceCounter.
    frequency->QuadPart = 1000000;
    return TRUE;
}

void GetSystemTime(SYSTEMTIME* time) { toSystemTime(wallClock().nowUnixUs(), time); }

void GetLocalTime(SYSTEMTIME* time) {
    toSystemTime(wallClock().nowUnixUs() + int64_t{plat::timeZoneOffsetMinutes()} * 60 * 1000000, time);
}

void GetSystemTimeAsFileTime(FILETIME* time) {
    const int64_t unixUs = wallClock().nowUnixUs();
    // Microseconds times 10 gives 100 ns ticks; Unix time 0 becomes 116,444,736,000,000,000.
    const uint64_t ticks = static_cast<uint64_t>(unixUs * 10 + kUnixToFileTimeSeconds * 10000000);
    time->dwLowDateTime = static_cast<DWORD>(ticks);
    time->dwHighDateTime = static_cast<DWORD>(ticks >> 32);
}

BOOL FileTimeToSystemTime(const FILETIME* fileTime, SYSTEMTIME* systemTime) {
    const uint64_t ticks = (static_cast<uint64_t>(fileTime->dwHighDateTime) << 32) | fileTime->dwLowDateTime;
    // Values with the top bit set are rejected, so the signed conversion below stays non-negative.
    if (ticks > 0x7FFFFFFFFFFFFFFFull) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    toSystemTime(static_cast<int64_t>(ticks / 10) - kUnixToFileTimeSeconds * 1000000, systemTime);
    return TRUE;
}

BOOL SystemTimeToFileTime(const SYSTEMTIME* st, FILETIME* fileTime) {
    // wDayOfWeek is ignored; the date comes from the other fields through timegm.
    if (st->wMonth < 1 || st->wMonth > 12 || st->wDay < 1 || st->wDay > 31 || st->wHour > 23 ||
        st->wMinute > 59 || st->wSecond > 59 || st->wMilliseconds > 999 || st->wYear < 1601) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::tm tm{};
    tm.tm_year = st->wYear - 1900;
    tm.tm_mon = st->wMonth - 1;
    tm.tm_mday = st->wDay;
    tm.tm_hour = st->wHour;
    tm.tm_min = st->wMinute;
    tm.tm_sec = st->wSecond;
    const int64_t seconds = static_cast<int64_t>(timegm(&tm));
    const uint64_t ticks =
        static_cast<uint64_t>((seconds + kUnixToFileTimeSeconds) * 10000000 + int64_t{st->wMilliseconds} * 10000);
    fileTime->dwLowDateTime = static_cast<DWORD>(ticks);
    fileTime->dwHighDateTime = static_cast<DWORD>(ticks >> 32);
    return TRUE;
}

namespace plat {

time_t now_time_t() {
    int64_t us = wallClock().nowUnixUs();
    // Floors for negative times: -1 us gives second -1, not 0.
    return static_cast<time_t>(us >= 0 ? us / 1000000 : (us - 999999) / 1000000);
}

int timeZoneOffsetMinutes() { return sim::currentMachine()->timeZoneOffsetMinutes; }

bool localtime(time_t t, std::tm* out) {
    // Shifts by the fixed offset: an offset of -300 turns UTC 12:00 into local 07:00.
    const time_t shifted = t + static_cast<time_t>(timeZoneOffsetMinutes()) * 60;
    if (out == nullptr || gmtime_r(&shifted, out) == nullptr) {
        return false;
    }
    // The offset is fixed, so daylight saving is never in effect.
    out->tm_isdst = 0;
    return true;
}

bool gmtime(time_t t, std::tm* out) { return out != nullptr && gmtime_r(&t, out) != nullptr; }

time_t mktime(std::tm* local) {
    if (local == nullptr) {
        return -1;
    }
    // Cleared so the caller's DST flag cannot change the result; the caller's struct is written
    // to, and timegm may also normalize its fields.
    local->tm_isdst = 0;
    const time_t utcAsLocal = timegm(local);
    if (utcAsLocal == static_cast<time_t>(-1)) {
        return -1;
    }
    // Inverse of localtime: with an offset of 60, local 12:00 gives UTC 11:00.
    return utcAsLocal - static_cast<time_t>(timeZoneOffsetMinutes()) * 60;
}

} // namespace plat

namespace plat::test {

// Takes milliseconds; the clock keeps microseconds.
void setWallClock(int64_t unixMilliseconds) { wallClock().set(unixMilliseconds * 1000); }

} // namespace plat::test
