/*
 * Builds printf on the pure write(text) sink: vsnprintf formats into a stack buffer, or into a
 * heap buffer doubled until the output fits, and write(data, length) passes the result on.
 */
#include "os_common/logging/PrintInterface.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {
constexpr std::size_t kFirstBufferSize = 1024;
}

int PrintInterface::write(const char* data, int length)
{
    if (data == nullptr || length < 0) {
        return 0;
    }
    const std::string text(data, static_cast<std::size_t>(length));
    return write(text.c_str());
}

int PrintInterface::vprintf(const char* format, va_list arguments)
{
    if (format == nullptr) {
        return -1;
    }
    char first[kFirstBufferSize] = {};
    // An empty format still reaches the sink, as an empty text.
    if (format[0] == '\0') {
        return write(first, 0);
    }
    char* buffer = first;
    std::vector<char> larger;
    std::size_t size = kFirstBufferSize;
    for (;;) {
        // vsnprintf consumes the argument list, so each attempt formats from a fresh copy and the
        // caller's list stays usable for its own va_end.
        va_list copy;
        va_copy(copy, arguments);
        const int needed = std::vsnprintf(buffer, size, format, copy);
        va_end(copy);
        if (needed < 0) {
            // An encoding error does not improve with a larger buffer.
            return -1;
        }
        // needed excludes the NUL, so it fits only when strictly smaller: needing 1024 in the
        // 1024-byte buffer retries with 2048.
        if (static_cast<std::size_t>(needed) < size) {
            return write(buffer, needed);
        }
        size *= 2;
        larger.assign(size, '\0');
        buffer = larger.data();
    }
}

int PrintInterface::printf(const char* format, ...)
{
    if (format == nullptr) {
        return -1;
    }
    va_list arguments;
    va_start(arguments, format);
    const int result = vprintf(format, arguments);
    va_end(arguments);
    return result;
}

PrintInterface& operator<<(PrintInterface& printer, const std::string& text)
{
    printer.write(text.data(), static_cast<int>(text.size()));
    return printer;
}
