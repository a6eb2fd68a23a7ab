#pragma once
// Hexadecimal text to bytes and numbers, and bytes and numbers to upper-case
// hexadecimal text.

#include <cstddef>
#include <cstdint>
#include <string>

namespace Common {

// The value of one hexadecimal digit of either case, or -1 for any other character.
int HexDigitValue(char c);

// Drops a leading "0x" (only when more text follows) or "x", of either case,
// then reads at most the last two characters from the right as hex digits,
// stopping at the first that is not one: "0x1F" -> 0x1F, "ABC" -> 0xBC, "5G" -> 0.
unsigned char HexPairToByte(const std::string& text);

// Two characters per byte from the start (the last piece may be one character).
std::string HexStringToBinary(const std::string& text);

// Result codes of HexStringToUInt32.
enum HexToUInt32Result : int {
    HexToUInt32Success = 0,
    HexToUInt32Empty = 1,
    HexToUInt32TooLong = 2,
    HexToUInt32NotHex = 4,
};

// Up to 8 hex digits of either case. Empty text and more than 8 characters
// leave value untouched; a non-hex character stops the parse with value
// holding the digits to its right.
int HexStringToUInt32(const std::string& text, unsigned int& value);

// Two upper-case digits, high nibble first.
std::string ByteToHexString(uint8_t value);

// Each byte as two upper-case digits, the separator between two bytes (never
// before the first or after the last). Empty for a null pointer.
std::string BytesToHexString(const uint8_t* data, std::size_t count, const std::string& separator);

// Eight upper-case digits, most significant byte first.
std::string DWordToHexString(uint32_t value);

// printf-style formatting of one byte ("%02X") into a buffer of
// FormatHexByteBufferSize characters, terminator included. Returns the
// characters written, or -1 when formatting fails or the text does not fit.
constexpr int FormatHexByteBufferSize = 4;
int FormatHexByte(char* buffer, const char* format, ...) __attribute__((format(printf, 2, 3)));

}  // namespace Common
