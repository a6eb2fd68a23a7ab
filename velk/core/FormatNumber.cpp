#include "velk/core/FormatNumber.h"

#include <cstdarg>
#include <cstdio>

namespace Common {

int FormatNumber(char* buffer, const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    int length = std::vsnprintf(buffer, FormatNumberBufferSize, format, arguments);
    va_end(arguments);
    if (length < 0 || length >= FormatNumberBufferSize) {
        return -1;
    }
    return length;
}

}  // namespace Common
