#include "velk/core/Time.h"

#include <cstdio>

#include "platform/clock.h"

namespace Common {

time::time() : time(static_cast<std::int64_t>(plat::now_time_t())) {}

time::time(std::int64_t seconds) : seconds_(seconds), local_() {
    plat::localtime(static_cast<time_t>(seconds_), &local_);
}

std::string time::ToString() {
    // The text is cut like a 24-byte buffer would cut it.
    char buffer[80] = {};
    std::snprintf(buffer, sizeof buffer, "%04d:%02d:%02d:%02d:%02d:%02d", local_.tm_year + 1900, local_.tm_mon + 1,
                  local_.tm_mday, local_.tm_hour, local_.tm_min, local_.tm_sec);
    return std::string(buffer).substr(0, 23);
}

}  // namespace Common
