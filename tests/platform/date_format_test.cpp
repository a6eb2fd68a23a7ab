// Dates and times in the machine's locale: the short date from the
// description, pictures, the time flags; and temporary file names.
#include <string>

#include "described_machine.h"
#include "platform/date_format.h"
#include "platform/error.h"
#include "platform/file.h"
#include "platform/system_info.h"
#include "platform/temp_file.h"

namespace {

using describedtest::json;

// Builds a SYSTEMTIME from its parts; every other field, wDayOfWeek included, stays zero, and the
// expected "Thu" below shows that the day name comes from the date.
SYSTEMTIME at(WORD year, WORD month, WORD day, WORD hour, WORD minute, WORD second) {
    SYSTEMTIME t{};
    t.wYear = year;
    t.wMonth = month;
    t.wDay = day;
    t.wHour = hour;
    t.wMinute = minute;
    t.wSecond = second;
    return t;
}

// Formats through the machine's default locale into 128 characters. A return of 0 becomes
// "<failed>" so an expectation can compare it, and the caller then reads GetLastError for the
// reason.
std::u16string date(DWORD flags, const SYSTEMTIME& t, const char16_t* picture = nullptr) {
    WCHAR buffer[128] = {};
    return GetDateFormatW(LOCALE_SYSTEM_DEFAULT, flags, &t, picture, buffer, 128) > 0 ? buffer : u"<failed>";
}

std::u16string time(DWORD flags, const SYSTEMTIME& t, const char16_t* picture = nullptr) {
    WCHAR buffer[128] = {};
    return GetTimeFormatW(LOCALE_SYSTEM_DEFAULT, flags, &t, picture, buffer, 128) > 0 ? buffer : u"<failed>";
}

class DateFormat : public describedtest::DescribedMachine {};

TEST_F(DateFormat, ShortDateFollowsTheDescribedFormat) {
    const SYSTEMTIME t = at(2026, 3, 5, 14, 7, 9);
    use(machine({}));
    // With no described format, the short date is month/day/year without leading zeros.
    EXPECT_EQ(date(DATE_SHORTDATE, t), u"3/5/2026");
    use(machine({{"shortDateFormat", "dd.MM.yy 'week' ddd"}}));
    EXPECT_EQ(date(DATE_SHORTDATE, t), u"05.03.26 week Thu");
    EXPECT_EQ(date(DATE_LONGDATE, t), u"Thursday, March 5, 2026");
    // With flags 0 the picture is used as given, and a doubled quote prints one quote.
    EXPECT_EQ(date(0, t, u"yyyy-MM-dd MMM ''"), u"2026-03-05 Mar '");
    // A picture given together with a format flag is refused.
    EXPECT_EQ(date(DATE_SHORTDATE, t, u"yyyy"), u"<failed>");
    EXPECT_EQ(GetLastError(), ERROR_INVALID_FLAGS);
}

TEST_F(DateFormat, TimeFlags) {
    // The clock starts at a one-digit hour, so the current time's length is known.
    use(machine({{"clock", {{"time", "virtual"}, {"start", "2026-03-05 09:07:09"}}}}));
    struct Case {
        DWORD flags;
        SYSTEMTIME t;
        const char16_t* expected;
    };
    const Case cases[] = {
        {0, at(2026, 3, 5, 14, 7, 9), u"2:07:09 PM"},
        {0, at(2026, 3, 5, 0, 7, 9), u"12:07:09 AM"},
        {TIME_FORCE24HOURFORMAT | TIME_NOTIMEMARKER, at(2026, 3, 5, 14, 7, 9), u"14:07:09"},
        {TIME_FORCE24HOURFORMAT | TIME_NOTIMEMARKER, at(2026, 3, 5, 9, 7, 9), u"9:07:09"},
        {TIME_NOSECONDS, at(2026, 3, 5, 9, 7, 9), u"9:07 AM"},
        {TIME_NOMINUTESORSECONDS | TIME_NOTIMEMARKER, at(2026, 3, 5, 9, 7, 9), u"9"},
    };
    for (const Case& c : cases) {
        // The flags go into the failure message so that a failing case can be told apart.
        EXPECT_EQ(time(c.flags, c.t), c.expected) << c.flags;
    }
    // HH pads the hour to two digits, and 'h' is literal text.
    EXPECT_EQ(time(0, at(2026, 3, 5, 8, 5, 4), u"HH'h'mm"), u"08h05");
    WCHAR small[4];
    // A null time takes the current virtual time, 9:07:09 AM. A zero-length buffer asks for the
    // size: 10 characters plus the terminator gives 11.
    EXPECT_EQ(GetTimeFormatW(LOCALE_SYSTEM_DEFAULT, 0, nullptr, nullptr, nullptr, 0), 11);
    EXPECT_EQ(GetTimeFormatW(LOCALE_SYSTEM_DEFAULT, 0, nullptr, nullptr, small, 4), 0);
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
}

TEST_F(DateFormat, TempFileNames) {
    use(machine({}));
    WCHAR name[MAX_PATH] = {};
    // Only the low 16 bits of the unique number are used (0x1A2B3 gives 0xA2B3), and only three
    // prefix characters, hence _ZK.
    EXPECT_EQ(GetTempFileNameW(u"C:\\", u"_ZKX", 0x1A2B3, name), 0xA2B3u);
    EXPECT_EQ(std::u16string(name), u"C:\\_ZKA2B3.TMP");
    // A nonzero unique number only builds the name; no file is created.
    EXPECT_EQ(GetFileAttributesW(name), INVALID_FILE_ATTRIBUTES);

    // Unique number 0 makes the call pick a number and create the file, so a second call must pick
    // another.
    const UINT number = GetTempFileNameW(u"C:\\", u"ab", 0, name);
    ASSERT_NE(number, 0u);
    EXPECT_EQ(std::u16string(name).rfind(u"C:\\ab", 0), 0u);
    EXPECT_NE(GetFileAttributesW(name), INVALID_FILE_ATTRIBUTES);
    WCHAR second[MAX_PATH] = {};
    EXPECT_NE(GetTempFileNameW(u"C:\\", u"ab", 0, second), number);

    EXPECT_EQ(GetTempFileNameW(u"C:\\missing", u"ab", 1, name), 0u);
    EXPECT_EQ(GetLastError(), ERROR_DIRECTORY);
}

} // namespace
