/*
 * Converts between text and numbers. Decimal formatting goes through fixed-size buffers, and one
 * lenient decimal parser serves every StringTo* function and ParseInt64. Helpers also trim
 * whitespace, raise ASCII case, read fixed-width fields and turn hex text into bytes. Formatters
 * return empty text when formatting fails; parsers never fail and give 0 for text without digits.
 */
#include "velk/core/Conversions.h"

#include "velk/core/FormatNumber.h"
#include "velk/core/HexText.h"

#include <cstdarg>
#include <cstdio>
#include <type_traits>

namespace Common {

namespace {

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// NUL counts as trimmable too, so padding NULs are dropped along with blanks.
bool isTrimmed(char c)
{
    return isSpace(c) || c == '\0';
}

// Leading blanks, one optional sign, then decimal digits up to the first
// other character, accumulated modulo 2^width (done in the unsigned type of
// that width so that wrapping is well defined) and negated for '-'.
template <typename T>
T parseDecimal(const std::string& text)
{
    using U = std::make_unsigned_t<T>;
    // Examples: "  -12x" skips two blanks, reads 12, stops at 'x' and gives -12; "300" read as
    // unsigned char wraps to 44; empty text or a lone sign gives 0.
    std::size_t i = 0;
    while (i < text.size() && isSpace(text[i])) {
        ++i;
    }
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    U value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = static_cast<U>(value * 10u + static_cast<U>(text[i] - '0'));
    }
    if (negative) {
        // Negating in the unsigned type gives the two's complement bit pattern, which the final
        // cast turns into the negative value.
        value = static_cast<U>(0u - value);
    }
    return static_cast<T>(value);
}

}  // namespace

std::string ByteToString(unsigned char value)
{
    // 21 bytes fit any 64-bit decimal with its terminator; a negative length from the formatter
    // means failure and yields empty text.
    char buffer[21] = {};
    int length = FormatNumber(buffer, "%u", static_cast<unsigned>(value));
    return length < 0 ? std::string() : std::string(buffer, static_cast<std::size_t>(length));
}

std::string UShortToString(unsigned short value)
{
    char buffer[21] = {};
    int length = FormatNumber(buffer, "%u", static_cast<unsigned>(value));
    return length < 0 ? std::string() : std::string(buffer, static_cast<std::size_t>(length));
}

std::string IntToString(int value)
{
    char buffer[21] = {};
    int length = FormatNumber(buffer, "%d", value);
    return length < 0 ? std::string() : std::string(buffer, static_cast<std::size_t>(length));
}

template <>
std::string NumberToString<unsigned int>(unsigned int value)
{
    char buffer[21] = {};
    int length = FormatNumber(buffer, "%u", value);
    return length < 0 ? std::string() : std::string(buffer, static_cast<std::size_t>(length));
}

template <>
std::string NumberToString<double>(double value)
{
    char buffer[FormatDoubleBufferSize] = {};
    int length = FormatDouble(buffer, "%f", value);
    return length < 0 ? std::string() : std::string(buffer, static_cast<std::size_t>(length));
}

int FormatDouble(char* buffer, const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    // The caller's buffer must hold at least FormatDoubleBufferSize bytes, the bound given to
    // FormatBounded.
    int length = FormatBounded(buffer, FormatDoubleBufferSize, format, arguments);
    va_end(arguments);
    if (length < 0) {
        // On failure the buffer still reads as a valid empty text.
        buffer[0] = '\0';
    }
    return length;
}

std::string UInt64ToString(unsigned long long value)
{
    char buffer[32] = {};
    // 32 bytes hold the at most 20 digits of a 64-bit value.
    int length = std::snprintf(buffer, sizeof buffer, "%llu", value);
    return length < 0 ? std::string() : std::string(buffer, static_cast<std::size_t>(length));
}

void StringToInt8(signed char& value, const std::string& text)
{
    value = parseDecimal<signed char>(text);
}

unsigned char StringToUInt8(const std::string& text)
{
    return parseDecimal<unsigned char>(text);
}

void StringToUInt16(unsigned short& value, const std::string& text)
{
    value = parseDecimal<unsigned short>(text);
}

void StringToUInt32(unsigned int& value, const std::string& text)
{
    value = parseDecimal<unsigned int>(text);
}

int StringToInt32(const std::string& text)
{
    return parseDecimal<int>(text);
}

void StringToInt64(long long& value, const std::string& text)
{
    value = parseDecimal<long long>(text);
}

long long ParseInt64(const std::string& text)
{
    return parseDecimal<long long>(text);
}

std::string TrimLeft(const std::string& text)
{
    std::size_t first = 0;
    // Text that is all blanks trims to empty; substr at the end position returns empty rather than
    // throwing.
    while (first < text.size() && isTrimmed(text[first])) {
        ++first;
    }
    return text.substr(first);
}

std::string TrimRight(const std::string& text)
{
    std::size_t end = text.size();
    while (end > 0 && isTrimmed(text[end - 1])) {
        --end;
    }
    return text.substr(0, end);
}

std::string Trim(const std::string& text)
{
    return TrimLeft(TrimRight(text));
}

std::string ToUpper(const std::string& text)
{
    std::string result(text);
    for (char& c : result) {
        // Only ASCII a to z change, whatever the locale; every other byte is kept.
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return result;
}

std::string FieldToString(const char* field, std::size_t width)
{
    if (field == nullptr) {
        return std::string();
    }
    std::size_t length = 0;
    // Stops at the first NUL or after width bytes, so a full-width field with no terminator is
    // read whole: "AB\0\0" with width 4 gives "AB", and "ABCD" gives "ABCD".
    while (length < width && field[length] != '\0') {
        ++length;
    }
    return std::string(field, length);
}

void HexStringToBuffer(const std::string& text, unsigned char* buffer, std::size_t length)
{
    if (buffer == nullptr) {
        return;
    }
    // Only whole pairs count, capped at length: "0A1" into a 4-byte buffer fills one byte and
    // ignores the odd trailing digit; bytes beyond count are left untouched.
    std::size_t count = text.size() / 2;
    if (count > length) {
        count = length;
    }
    for (std::size_t i = 0; i < count; ++i) {
        buffer[i] = HexPairToByte(text.substr(2 * i, 2));
    }
}

}  // namespace Common
