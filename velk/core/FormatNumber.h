#pragma once
// Bounded printf-style formatting into a caller's 21-byte buffer, the size
// that holds every 8-, 16- and 32-bit number in decimal.

namespace Common {

constexpr int FormatNumberBufferSize = 21;

// Returns the number of characters written, or -1 when formatting fails or
// the text does not fit (the buffer then holds the truncated text).
int FormatNumber(char* buffer, const char* format, ...) __attribute__((format(printf, 2, 3)));

}  // namespace Common
