/*
 * Formats dates and times the way GetDateFormatW and GetTimeFormatW do, with English names
 * whatever locale is passed. Each call picks a picture: the caller's, the built-in long date or
 * time, or the system short date from GetLocaleInfoW. render walks the picture and turns each run
 * of a picture letter into a field through element, copying quoted and other text unchanged. The
 * time call first trims the picture with dropElements for its flags and may turn h into H. The
 * result goes out through localeOut.
 */
#include "platform/date_format.h"

#include <string>

#include "platform/clock.h"
#include "platform/error.h"
#include "platform/system_info.h"
#include "scheduler.h"
#include "text.h"

using plat::detail::noteCall;

namespace {

constexpr const char16_t* kLongDate = u"dddd, MMMM d, yyyy";
constexpr const char16_t* kTime = u"h:mm:ss tt";

constexpr const char16_t* kDays[7] = {u"Sunday", u"Monday", u"Tuesday", u"Wednesday", u"Thursday", u"Friday",
                                      u"Saturday"};
constexpr const char16_t* kMonths[12] = {u"January", u"February", u"March",     u"April",   u"May",      u"June",
                                         u"July",    u"August",   u"September", u"October", u"November", u"December"};

// Pads with zeros to at least digits places and never truncates: number(7, 2) is "07", while
// number(2024, 2) stays "2024".
std::u16string number(unsigned value, size_t digits) {
    std::u16string text;
    do {
        text.insert(text.begin(), static_cast<char16_t>(u'0' + value % 10));
        value /= 10;
    } while (value != 0);
    while (text.size() < digits) {
        text.insert(text.begin(), u'0');
    }
    return text;
}

// Day of the week of a Gregorian date (0 Sunday).
unsigned dayOfWeek(unsigned year, unsigned month, unsigned day) {
    // January and February count in the year before, so the leap day falls at the end. Example:
    // 2024-03-15 gives 2024 + 506 - 20 + 5 + offsets[2] = 2 + 15 = 2532, and 2532 % 7 = 5, Friday.
    static const unsigned offsets[12] = {0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4};
    if (month < 3) {
        year -= 1;
    }
    return (year + year / 4 - year / 100 + year / 400 + offsets[(month + 11) % 12] + day) % 7;
}

// One element of a picture: a run of the same letter.
std::u16string element(char16_t letter, size_t run, const SYSTEMTIME& t) {
    switch (letter) {
    case u'd':
        // d and dd give the day number, ddd the three-letter day name, and dddd or longer the full
        // name.
        if (run >= 3) {
            const std::u16string name = kDays[dayOfWeek(t.wYear, t.wMonth, t.wDay)];
            return run == 3 ? name.substr(0, 3) : name;
        }
        return number(t.wDay, run);
    case u'M':
        if (run >= 3) {
            // (wMonth + 11) % 12 turns 1..12 into 0..11; GetDateFormatW has checked the range, and
            // time pictures never reach this case.
            const std::u16string name = kMonths[(t.wMonth + 11) % 12];
            return run == 3 ? name.substr(0, 3) : name;
        }
        return number(t.wMonth, run);
    case u'y':
        // y and yy give the last two digits (2024 gives "24"); yyy or longer gives the full year
        // padded to four.
        return run <= 2 ? number(t.wYear % 100, run) : number(t.wYear, 4);
    case u'h':
        // Hours 0 and 12 both show as 12, and 13:05 gives "1" with h and "01" with hh.
        return number(t.wHour % 12 == 0 ? 12 : t.wHour % 12, run > 1 ? 2 : 1);
    case u'H':
        return number(t.wHour, run > 1 ? 2 : 1);
    case u'm':
        return number(t.wMinute, run > 1 ? 2 : 1);
    case u's':
        return number(t.wSecond, run > 1 ? 2 : 1);
    case u't': {
        const std::u16string marker = t.wHour < 12 ? u"AM" : u"PM";
        // A single t gives only "A" or "P".
        return run == 1 ? marker.substr(0, 1) : marker;
    }
    default:
        return std::u16string(run, letter);
    }
}

bool isPictureLetter(char16_t c, bool date) {
    // Date pictures treat only d, M, y and g as fields, and time pictures only h, H, m, s and t,
    // so an M in a time picture is copied as text.
    const std::u16string_view letters = date ? u"dMyg" : u"hHmst";
    return letters.find(c) != std::u16string_view::npos;
}

std::u16string render(std::u16string_view picture, const SYSTEMTIME& t, bool date) {
    std::u16string out;
    for (size_t i = 0; i < picture.size();) {
        const char16_t c = picture[i];
        // A quote starts literal text that runs to the next quote, or to the end when none
        // follows; two quotes in a row outside quoted text give one quote mark.
        if (c == u'\'') {
            size_t j = i + 1;
            if (j < picture.size() && picture[j] == u'\'') {
                out += u'\'';
                i = j + 1;
                continue;
            }
            while (j < picture.size() && picture[j] != u'\'') {
                out += picture[j++];
            }
            i = j + 1;
            continue;
        }
        if (!isPictureLetter(c, date)) {
            out += c;
            ++i;
            continue;
        }
        // The whole run of one letter forms one element, so "MMMM" is a single field of length 4.
        size_t run = 1;
        while (i + run < picture.size() && picture[i + run] == c) {
            ++run;
        }
        if (c != u'g') {  // the era is not shown
            out += element(c, run, t);
        }
        i += run;
    }
    return out;
}

// Drops a picture's letters named in `letters` together with the separator
// that comes before them (or, at the start, the one after them).
std::u16string dropElements(std::u16string_view picture, std::u16string_view letters) {
    std::u16string out;
    for (size_t i = 0; i < picture.size();) {
        if (letters.find(picture[i]) == std::u16string_view::npos) {
            out += picture[i++];
            continue;
        }
        // The dropped run is skipped, then the separator already written is trimmed back to the
        // last time letter. When nothing is left before it, the separator after the run is skipped
        // instead. Example: "h:mm:ss tt" without s gives "h:mm tt", and "tt h:mm" without t gives
        // "h:mm".
        while (i < picture.size() && letters.find(picture[i]) != std::u16string_view::npos) {
            ++i;
        }
        size_t end = out.size();
        while (end > 0 && !isPictureLetter(out[end - 1], false)) {
            --end;
        }
        if (end > 0) {
            out.erase(end);
        } else {
            while (i < picture.size() && !isPictureLetter(picture[i], false)) {
                ++i;
            }
        }
    }
    return out;
}

SYSTEMTIME timeOrNow(const SYSTEMTIME* given) {
    // A null pointer means the current local time.
    SYSTEMTIME t{};
    if (given != nullptr) {
        return *given;
    }
    GetLocalTime(&t);
    return t;
}

} // namespace

int GetDateFormatW(LCID, DWORD flags, const SYSTEMTIME* date, LPCWSTR picture, LPWSTR buffer, int size) {
    noteCall(__func__);
    if (size < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const SYSTEMTIME t = timeOrNow(date);
    // Only the month (1..12) and the day (1..31) are checked; the weekday field is never read,
    // since render works it out from the date.
    if (t.wMonth < 1 || t.wMonth > 12 || t.wDay < 1 || t.wDay > 31) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::u16string format;
    if (picture != nullptr) {
        // A picture rules out DATE_SHORTDATE and DATE_LONGDATE. Without a picture, flags must be
        // exactly one of them or zero, so any other bit gives ERROR_INVALID_FLAGS.
        if ((flags & (DATE_SHORTDATE | DATE_LONGDATE)) != 0) {
            SetLastError(ERROR_INVALID_FLAGS);
            return 0;
        }
        format = picture;
    } else if (flags == DATE_LONGDATE) {
        format = kLongDate;
    } else if (flags == DATE_SHORTDATE || flags == 0) {
        WCHAR shortDate[80] = {};
        // A failure here returns 0 and keeps the last error that GetLocaleInfoW set.
        if (GetLocaleInfoW(LOCALE_SYSTEM_DEFAULT, LOCALE_SSHORTDATE, shortDate, 80) == 0) {
            return 0;
        }
        format = shortDate;
    } else {
        SetLastError(ERROR_INVALID_FLAGS);
        return 0;
    }
    return plat::detail::localeOut(render(format, t, true), buffer, size);
}

int GetTimeFormatW(LCID, DWORD flags, const SYSTEMTIME* time, LPCWSTR picture, LPWSTR buffer, int size) {
    noteCall(__func__);
    // Any bit outside the four TIME_ flags is rejected; when the size is also negative,
    // ERROR_INVALID_PARAMETER is the error chosen.
    if (size < 0 || (flags & ~(TIME_NOMINUTESORSECONDS | TIME_NOSECONDS | TIME_NOTIMEMARKER |
                               TIME_FORCE24HOURFORMAT)) != 0) {
        SetLastError(size < 0 ? ERROR_INVALID_PARAMETER : ERROR_INVALID_FLAGS);
        return 0;
    }
    const SYSTEMTIME t = timeOrNow(time);
    if (t.wHour > 23 || t.wMinute > 59 || t.wSecond > 59) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::u16string format = picture != nullptr ? std::u16string(picture) : std::u16string(kTime);
    // TIME_NOMINUTESORSECONDS overrides TIME_NOSECONDS, and the marker is dropped separately.
    // Example: the default picture with TIME_NOSECONDS and TIME_NOTIMEMARKER becomes "h:mm".
    if ((flags & TIME_NOMINUTESORSECONDS) != 0) {
        format = dropElements(format, u"ms");
    } else if ((flags & TIME_NOSECONDS) != 0) {
        format = dropElements(format, u"s");
    }
    if ((flags & TIME_NOTIMEMARKER) != 0) {
        format = dropElements(format, u"t");
    }
    if ((flags & TIME_FORCE24HOURFORMAT) != 0) {
        // Runs after the dropping, so 13:05 shows its hour as "13". The AM/PM marker stays unless
        // TIME_NOTIMEMARKER is also given.
        for (char16_t& c : format) {
            c = c == u'h' ? u'H' : c;
        }
    }
    return plat::detail::localeOut(render(format, t, false), buffer, size);
}
