/*
 * snprintf into 24 bytes holds the 16 digits of any 64-bit value plus the terminator.
 */
#include "os_common/hal/command/cdbBytes.h"

#include <cstdio>

namespace hal::cdb {

std::string hexDigitsLower(uint64_t value)
{
    char text[24];
    std::snprintf(text, sizeof text, "%llx", static_cast<unsigned long long>(value));
    return text;
}

} // namespace hal::cdb
