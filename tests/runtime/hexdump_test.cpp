/*
 * Tests the hex helpers. toHexString writes digits with no prefix or padding, in the case chosen
 * by its flag, and hexDigits counts the digits a value needs. hexDump lays bytes out sixteen to a
 * line after two header lines. Each line shows its bytes highest column first, then its offset
 * padded to the width of the last offset, then the bytes as text with unprintable ones shown as
 * dots.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <vector>

#include "os_common/generic/HexDump.h"

namespace {

// Column labels run from 0F down to 00 to match the reversed byte order of each row.
const std::string kHeader1 = "0F 0E 0D 0C OB 0A 09 08 07 06 05 04 03 02 01 00 | ";
const std::string kHeader2 = "-- -- -- -- -- -- -- -- -- -- -- -- -- -- -- -- | ";

TEST(HexString, NoPrefixNoPaddingCaseByFlag)
{
    EXPECT_EQ(toHexString(255, false), "ff");
    EXPECT_EQ(toHexString(255, true), "FF");
    EXPECT_EQ(toHexString(0, true), "0");
    EXPECT_EQ(toHexString(0x1000, false), "1000");
    EXPECT_EQ(toHexString(0xFFFFFFFFFFFFFFFFull, true), "FFFFFFFFFFFFFFFF");
}

TEST(HexString, DigitCount)
{
    const std::pair<uint32_t, int> cases[] = {{0, 1}, {15, 1}, {16, 2}, {0xFF, 2}, {0x100, 3}, {0xFFFFFFFF, 8}};
    for (const auto& [value, digits] : cases) {
        EXPECT_EQ(hexDigits(value), digits) << value;
    }
}

TEST(HexDumpTest, EmptyForNullOrZeroCount)
{
    const unsigned char byte = 1;
    EXPECT_EQ(hexDump(nullptr, 10), "");
    EXPECT_EQ(hexDump(&byte, 0), "");
}

TEST(HexDumpTest, SixteenBytesUseOneOffsetDigit)
{
    std::vector<unsigned char> data(16);
    std::iota(data.begin(), data.end(), 0x40);
    // With only offset 0 the offset column is one digit wide, so the header gives it one space and
    // one dash.
    const std::string expected = kHeader1 + " " + " | 0123456789ABCDEF\n" + kHeader2 + "-" + " | ----------------\n" +
                                 "4F 4E 4D 4C 4B 4A 49 48 47 46 45 44 43 42 41 40 | 0 | @ABCDEFGHIJKLMNO\n";
    EXPECT_EQ(hexDump(data.data(), 16), expected);
}

TEST(HexDumpTest, ShortLastLineAlignsUnderItsColumns)
{
    std::vector<unsigned char> data(20);
    std::iota(data.begin(), data.end(), 0x30);
    // 0x00, 0x7F and 0x80 lie outside the printable range and show as dots in the text column.
    data[1] = 0x00;
    data[2] = 0x7F;
    data[3] = 0x80;
    const std::string expected = kHeader1 + "   | 0123456789ABCDEF\n" + kHeader2 + "-- | ----------------\n" +
                                 "3F 3E 3D 3C 3B 3A 39 38 37 36 35 34 80 7F 00 30 | 00 | 0...456789:;<=>?\n" +
                                 std::string(36, ' ') + "43 42 41 40 | 10 | @ABC" + std::string(12, ' ') + "\n";
    EXPECT_EQ(hexDump(data.data(), 20), expected);
}

TEST(HexDumpTest, OffsetsPaddedToWidthOfLastLine)
{
    std::vector<unsigned char> data(0x101, 'x');
    const std::string dump = hexDump(data.data(), static_cast<uint32_t>(data.size()));
    EXPECT_NE(dump.find("| 000 | "), std::string::npos);
    EXPECT_NE(dump.find("| 0F0 | "), std::string::npos);
    EXPECT_NE(dump.find("| 100 | x"), std::string::npos);
    // 0x101 bytes fill 16 lines plus one line holding a single byte, so with the two header lines
    // there are 19 newlines. The last offset, 0x100, needs three digits, so every offset is padded
    // to three.
    EXPECT_EQ(std::count(dump.begin(), dump.end(), '\n'), 2 + 17);
}

} // namespace
