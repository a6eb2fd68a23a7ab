/*
 * Converts between hexadecimal text and bytes or 32-bit numbers. Every parser reads digits through
 * HexDigitValue by way of the two file-local helpers. HexStringToBinary cuts text into
 * two-character pieces for HexPairToByte, and DWordToHexString formats each byte with
 * FormatHexByte, which hands its bounded vsnprintf to FormatBounded.
 */
#include "velk/core/HexText.h"

#include "velk/core/FormatNumber.h"

#include <cstdarg>

namespace Common {

int HexDigitValue(char c)
{
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    return -1;
}

namespace {

bool isHexDigit(char c)
{
    return HexDigitValue(c) >= 0;
}

unsigned hexDigitValue(char c)
{
    return static_cast<unsigned>(HexDigitValue(c));
}

}  // namespace

unsigned char HexPairToByte(const std::string& text)
{
    std::string digits(text);
    // A bare "0x" keeps both characters, and the read then stops at 'x' and yields 0.
    if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
        digits.erase(0, 2);
    } else if (digits.size() > 1 && (digits[0] == 'x' || digits[0] == 'X')) {
        digits.erase(0, 1);
    }
    unsigned value = 0;
    unsigned weight = 1;
    // Reads right to left with weights 1 then 16: "A7" gives 7*1 + 10*16 = 167.
    for (std::size_t read = 0; read < 2 && read < digits.size(); ++read) {
        char c = digits[digits.size() - 1 - read];
        if (!isHexDigit(c)) {
            break;
        }
        value += hexDigitValue(c) * weight;
        weight *= 16;
    }
    return static_cast<unsigned char>(value);
}

std::string HexStringToBinary(const std::string& text)
{
    std::string bytes;
    // Each two-character piece makes one byte: "ABC" gives the pieces "AB" and "C", so two bytes.
    bytes.reserve(text.size() / 2 + 1);
    for (std::size_t i = 0; i < text.size(); i += 2) {
        bytes.push_back(static_cast<char>(HexPairToByte(text.substr(i, 2))));
    }
    return bytes;
}

int HexStringToUInt32(const std::string& text, unsigned int& value)
{
    if (text.empty()) {
        return HexToUInt32Empty;
    }
    if (text.size() > 8) {
        return HexToUInt32TooLong;
    }
    value = 0;
    unsigned int weight = 1;
    // The i-- > 0 test reads index 0 and then stops without the unsigned index going below zero;
    // "1F" gives 15*1 + 1*16 = 31.
    for (std::size_t i = text.size(); i-- > 0; weight *= 16) {
        char c = text[i];
        if (!isHexDigit(c)) {
            return HexToUInt32NotHex;
        }
        value += hexDigitValue(c) * weight;
    }
    return HexToUInt32Success;
}

std::string ByteToHexString(uint8_t value)
{
    static const char digits[] = "0123456789ABCDEF";
    // The high nibble indexes first: 0x3C gives digits[3] and digits[12], that is "3C".
    return {digits[value >> 4], digits[value & 0x0F]};
}

std::string BytesToHexString(const uint8_t* data, std::size_t count, const std::string& separator)
{
    std::string text;
    if (data == nullptr) {
        return text;
    }
    // Room for count pairs and count separators, one separator more than is written.
    text.reserve(count * (2 + separator.size()));
    for (std::size_t i = 0; i < count; ++i) {
        if (i > 0) {
            text += separator;
        }
        text += ByteToHexString(data[i]);
    }
    return text;
}

std::string DWordToHexString(uint32_t value)
{
    std::string text;
    // Shifts of 24, 16, 8 and 0 take the bytes most significant first: 0x12AB00FF gives
    // "12AB00FF".
    for (int shift = 24; shift >= 0; shift -= 8) {
        char buffer[FormatHexByteBufferSize] = {};
        FormatHexByte(buffer, "%02X", static_cast<unsigned>((value >> shift) & 0xFF));
        text += buffer;
    }
    return text;
}

int FormatHexByte(char* buffer, const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    int length = FormatBounded(buffer, FormatHexByteBufferSize, format, arguments);
    va_end(arguments);
    return length;
}

}  // namespace Common
