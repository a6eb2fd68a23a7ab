#pragma once
// Hexadecimal text to bytes and numbers.

#include <string>

namespace Common {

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

}  // namespace Common
