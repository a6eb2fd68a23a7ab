// The one clock behind every sleep, tick count, performance counter and
// time-of-day read. Real time by default; virtual time under test control
// (see platform/testing.h).
#pragma once

#include <ctime>

#include "platform/types.h"

// Sleep(0) only yields; in virtual time a thread that yields while every
// other known thread is blocked or sleeping lets time move to the earliest
// wake-up, so a polling loop does not hang.
void Sleep(DWORD milliseconds);
DWORD GetTickCount();
ULONGLONG GetTickCount64();
BOOL QueryPerformanceCounter(LARGE_INTEGER* count);
BOOL QueryPerformanceFrequency(LARGE_INTEGER* frequency);
void GetLocalTime(SYSTEMTIME* time);
void GetSystemTime(SYSTEMTIME* time);
void GetSystemTimeAsFileTime(FILETIME* time);
BOOL FileTimeToSystemTime(const FILETIME* fileTime, SYSTEMTIME* systemTime);
BOOL SystemTimeToFileTime(const SYSTEMTIME* systemTime, FILETIME* fileTime);

namespace plat {

// Seconds since 1970 (UTC) by the stand-in clock.
time_t now_time_t();
// Broken-down local time in the simulated machine's time zone; false when
// the time cannot be represented.
bool localtime(time_t t, std::tm* out);
// Broken-down UTC time; false when the time cannot be represented.
bool gmtime(time_t t, std::tm* out);
// Inverse of plat::localtime (normalises the fields like mktime); -1 when
// the fields cannot be represented.
time_t mktime(std::tm* local);
// Offset of the machine's local time from UTC, in minutes.
int timeZoneOffsetMinutes();

} // namespace plat
