#include <cstdio>
#include <ctime>

#include "sections.h"

namespace sim::description {
namespace {

// "YYYY-MM-DD hh:mm:ss", a date and time that exists, from 1970 to 9999.
std::optional<int64_t> parseStart(const std::string& text) {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, used = 0;
    if (text.size() != 19 || std::sscanf(text.c_str(), "%4d-%2d-%2d %2d:%2d:%2d%n", &year, &month, &day, &hour,
                                         &minute, &second, &used) != 6 || used != 19) {
        return std::nullopt;
    }
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    const time_t seconds = timegm(&tm);
    // timegm normalises out-of-range fields: a date that does not exist
    // comes back changed.
    if (year < 1970 || year > 9999 || tm.tm_year != year - 1900 || tm.tm_mon != month - 1 || tm.tm_mday != day ||
        tm.tm_hour != hour || tm.tm_min != minute || tm.tm_sec != second) {
        return std::nullopt;
    }
    return static_cast<int64_t>(seconds);
}

} // namespace

void readClock(const Value& clock, Machine& machine) {
    ClockSettings settings;
    clock.object([&](Object& o) {
        o.optional("time", [&](const Value& v) {
            const std::string time = v.text();
            if (time != "real" && time != "virtual") {
                v.fail("\"" + time + "\" is neither \"real\" nor \"virtual\"");
            }
            settings.virtualTime = time == "virtual";
        });
        o.optional("start", [&](const Value& v) {
            const std::string start = v.text();
            settings.startLocal = parseStart(start);
            if (!settings.startLocal) {
                v.fail("\"" + start + "\" is not a date and time \"YYYY-MM-DD hh:mm:ss\" from 1970 to 9999");
            }
        });
    });
    machine.clock = settings;
}

} // namespace sim::description
