/*
 * Bounded vsnprintf formatting: FormatNumber packs its variadic arguments into a va_list and
 * passes the fixed buffer size to FormatBounded.
 */
#include "velk/core/FormatNumber.h"

#include <cstdarg>
#include <cstdio>

namespace Common {

int FormatBounded(char* buffer, int size, const char* format, va_list arguments)
{
    int length = std::vsnprintf(buffer, static_cast<std::size_t>(size), format, arguments);
    // vsnprintf reports the untruncated length, so a length of size or more means the text was
    // cut.
    if (length < 0 || length >= size) {
        return -1;
    }
    return length;
}

int FormatNumber(char* buffer, const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    int length = FormatBounded(buffer, FormatNumberBufferSize, format, arguments);
    va_end(arguments);
    return length;
}

}  // namespace Common
