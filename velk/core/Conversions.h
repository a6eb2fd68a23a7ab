#pragma once
// Number <-> decimal text conversions and byte-wise text utilities of the
// storage library. None of them reports an error: malformed numbers parse to
// the value of their leading digits and over-long numbers wrap in the width
// of the result.

#include <cstddef>
#include <string>

namespace Common {

std::string ByteToString(unsigned char value);
std::string UShortToString(unsigned short value);
std::string IntToString(int value);
std::string UInt64ToString(unsigned long long value);

// Decimal text of a number; defined for unsigned int ("%u") and double
// ("%f": six decimals, no exponent).
template <typename T>
std::string NumberToString(T value);
template <>
std::string NumberToString<unsigned int>(unsigned int value);
template <>
std::string NumberToString<double>(double value);

// Bounded printf-style formatting into a caller's 1078-byte buffer, which
// holds every double printed with "%f". Returns the number of characters
// written, or -1 when formatting fails or the text does not fit; the buffer
// then holds an empty text.
constexpr int FormatDoubleBufferSize = 1078;
int FormatDouble(char* buffer, const char* format, ...) __attribute__((format(printf, 2, 3)));

void StringToInt8(signed char& value, const std::string& text);
unsigned char StringToUInt8(const std::string& text);
void StringToUInt16(unsigned short& value, const std::string& text);
void StringToUInt32(unsigned int& value, const std::string& text);
int StringToInt32(const std::string& text);
void StringToInt64(long long& value, const std::string& text);
long long ParseInt64(const std::string& text);

// Trimming drops white space and NUL bytes (device fields are padded with either).
std::string TrimLeft(const std::string& text);
std::string TrimRight(const std::string& text);
std::string Trim(const std::string& text);
std::string ToUpper(const std::string& text);
// The characters of a fixed-width field up to its first NUL or its width,
// untrimmed; nothing past the width is read. Empty for a null field.
std::string FieldToString(const char* field, std::size_t width);

// Fills min(text length / 2, length) bytes of buffer, two hex characters per
// byte (see HexPairToByte); the bytes beyond are left alone. A null buffer is ignored.
void HexStringToBuffer(const std::string& text, unsigned char* buffer, std::size_t length);

}  // namespace Common
