/*
 * Checks the text forms of numbers. Bytes and byte arrays become upper-case hex, with a separator
 * between array bytes. 32-bit words are padded to eight hex digits. One hex byte is formatted into
 * a fixed buffer without overrunning it. Unsigned ints become plain decimal, and fixed-width
 * character fields are read up to the first NUL.
 */
#include "velk/core/Conversions.h"
#include "velk/core/HexText.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <string>

namespace {

TEST(NumberHexTextTest, BytesAndNumbersAsUpperCaseHex)
{
    const uint8_t bytes[] = {0x01, 0xAB, 0x00, 0xF0};
    struct Case {
        const uint8_t* data;
        std::size_t count;
        std::string separator;
        std::string expected;
    };
    // The separator goes only between bytes, so a single byte gets none, and a count of 0 or a
    // null pointer gives empty text.
    const Case cases[] = {
        {bytes, 2, ":", "01:AB"},
        {bytes, 4, "", "01AB00F0"},
        {bytes, 4, " ", "01 AB 00 F0"},
        {bytes, 1, ", ", "01"},
        {bytes, 0, ":", ""},
        {nullptr, 4, ":", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Common::BytesToHexString(c.data, c.count, c.separator), c.expected) << c.expected;
    }

    EXPECT_EQ(Common::ByteToHexString(0x00), "00");
    EXPECT_EQ(Common::ByteToHexString(0x0F), "0F");
    EXPECT_EQ(Common::ByteToHexString(0xA5), "A5");
    EXPECT_EQ(Common::ByteToHexString(0xFF), "FF");

    // Always eight digits, so 255 becomes "000000FF".
    EXPECT_EQ(Common::DWordToHexString(255), "000000FF");
    EXPECT_EQ(Common::DWordToHexString(0), "00000000");
    EXPECT_EQ(Common::DWordToHexString(0x12AB00CDu), "12AB00CD");
    EXPECT_EQ(Common::DWordToHexString(UINT32_MAX), "FFFFFFFF");
}

TEST(NumberHexTextTest, FormatHexByteStaysInsideItsBuffer)
{
    // The spare bytes past the declared size, all '#', show whether FormatHexByte writes beyond
    // it.
    char buffer[Common::FormatHexByteBufferSize + 4];
    std::fill(std::begin(buffer), std::end(buffer), '#');
    EXPECT_EQ(Common::FormatHexByte(buffer, "%02X", 0x7Fu), 2);
    EXPECT_STREQ(buffer, "7F");
    // Text longer than the buffer is cut at its size and reported as a failure.
    std::fill(std::begin(buffer), std::end(buffer), '#');
    // "%08X" of 0x1234 needs eight characters. The text is cut to fit with its NUL inside the
    // buffer, leaving "000", and the call returns -1 instead of a length.
    EXPECT_EQ(Common::FormatHexByte(buffer, "%08X", 0x1234u), -1);
    EXPECT_EQ(std::string(buffer), "000");
    EXPECT_EQ(buffer[Common::FormatHexByteBufferSize], '#');
}

TEST(NumberHexTextTest, NumberToStringIsPlainDecimal)
{
    EXPECT_EQ(Common::NumberToString<unsigned int>(0), "0");
    EXPECT_EQ(Common::NumberToString<unsigned int>(1234567), "1234567");
    EXPECT_EQ(Common::NumberToString<unsigned int>(UINT_MAX), "4294967295");
}

TEST(NumberHexTextTest, FieldToStringStopsAtNulOrWidth)
{
    // A name shorter than its field is padded with NULs, and reading stops at the first one.
    const char twoLetters[8] = {'A', 'B', 0, 0, 0, 0, 0, 0};
    // Followed by a canary that must not be read.
    const char full[9] = {'D', 'R', 'I', 'V', 'E', ' ', ' ', '1', 'X'};
    // Reading stops at the first NUL even when text follows it, and never goes past the width. So
    // "full" with width 8 leaves its ninth byte unread, and width 3 gives "DRI".
    const char innerNul[4] = {'A', 0, 'B', 'C'};
    struct Case {
        const char* field;
        std::size_t width;
        std::string expected;
    };
    const Case cases[] = {
        {twoLetters, 8, "AB"},
        {full, 8, "DRIVE  1"},
        {full, 3, "DRI"},
        {innerNul, 4, "A"},
        {full, 0, ""},
        {nullptr, 8, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Common::FieldToString(c.field, c.width), c.expected) << c.expected;
    }
}

}  // namespace
