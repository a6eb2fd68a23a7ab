// Dates and times formatted by the simulated machine's locale.
//
// The short date is the description's "shortDateFormat" (LOCALE_SSHORTDATE);
// the long date is "dddd, MMMM d, yyyy" and the time "h:mm:ss tt", with
// English day and month names and the markers "AM" and "PM". Pictures use the
// system's letters: d dd ddd dddd, M MM MMM MMMM, y yy yyyy, h hh H HH, m mm,
// s ss, t tt; text in single quotes is copied ('' gives one quote).
#pragma once

#include "platform/types.h"

constexpr DWORD DATE_SHORTDATE = 0x00000001u;
constexpr DWORD DATE_LONGDATE = 0x00000002u;

constexpr DWORD TIME_NOMINUTESORSECONDS = 0x00000001u;
constexpr DWORD TIME_NOSECONDS = 0x00000002u;
constexpr DWORD TIME_NOTIMEMARKER = 0x00000004u;
constexpr DWORD TIME_FORCE24HOURFORMAT = 0x00000008u;

// A null date or time is the local time now. With a picture the flags
// DATE_SHORTDATE / DATE_LONGDATE must be 0. Characters written including the
// zero; with size 0, the size needed; 0 with the last error on failure
// (ERROR_INSUFFICIENT_BUFFER, ERROR_INVALID_FLAGS, ERROR_INVALID_PARAMETER).
int GetDateFormatW(LCID locale, DWORD flags, const SYSTEMTIME* date, LPCWSTR picture, LPWSTR buffer, int size);
int GetTimeFormatW(LCID locale, DWORD flags, const SYSTEMTIME* time, LPCWSTR picture, LPWSTR buffer, int size);
