#pragma once

#include <cstdarg>
#include <string>

#if defined(__GNUC__)
#define OSTREL_PRINTF_FORMAT(formatIndex, firstArgument) __attribute__((format(printf, formatIndex, firstArgument)))
#else
#define OSTREL_PRINTF_FORMAT(formatIndex, firstArgument)
#endif

// printf-style printer over one text sink, write(text).
class PrintInterface {
public:
    virtual ~PrintInterface() = default;

    // 0 without writing for null data or a negative length; otherwise the
    // bytes as a text (up to an embedded NUL) go to write(text).
    virtual int write(const char* data, int length);
    // The sink: the number of characters taken, -1 for a null text.
    virtual int write(const char* text) = 0;
    // Formats and writes; the number of characters written, -1 for a null
    // format or a text that cannot be formatted.
    virtual int vprintf(const char* format, va_list arguments);
    virtual int printf(const char* format, ...) OSTREL_PRINTF_FORMAT(2, 3);
};

// Writes the string through write(data, length).
PrintInterface& operator<<(PrintInterface& printer, const std::string& text);
