#pragma once
// Bounded printf-style formatting into a caller's 21-byte buffer, the size
// that holds every 8-, 16- and 32-bit number in decimal.

#include <cstdarg>

namespace Common {

constexpr int FormatNumberBufferSize = 21;

// Returns the number of characters written, or -1 when formatting fails or
// the text does not fit (the buffer then holds the truncated text).
int FormatNumber(char* buffer, const char* format, ...) __attribute__((format(printf, 2, 3)));

// The same into a buffer of `size` characters, the arguments in a va_list.
int FormatBounded(char* buffer, int size, const char* format, va_list arguments)
    __attribute__((format(printf, 3, 0)));

}  // namespace Common
