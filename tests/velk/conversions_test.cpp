/*
 * Tests the number and text helpers in Common: decimal parsing at each width, which wraps rather
 * than checking overflow, decimal and six-decimal double output, formatting bounded by fixed
 * buffers, trimming, ASCII upper-casing, hex parsing into bytes, words and buffers, rounding to
 * five, digit extraction and the list's sort. Each test is a table of inputs with the expected
 * results, and the cases mark the edges: empty text, a lone sign, no digits, embedded NULs and
 * values past the type's range.
 */
#include "velk/core/AttributeValue.h"
#include "velk/core/Conversions.h"
#include "velk/core/FormatNumber.h"
#include "velk/core/HexText.h"
#include "velk/core/List.h"
#include "velk/core/Utilities.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <cstdint>
#include <string>

namespace {

using namespace std::string_literals;

// Leading whitespace is skipped, one optional sign is read, then digits up to the first non-digit;
// no digits gives 0. Overflow wraps modulo 2^32: 2147483648 is 2^31 and reads as INT_MIN,
// 4294967297 is 2^32+1 and reads as 1.
TEST(ConversionsTest, DecimalParsingFollowsTheLeadingDigitsRule)
{
    struct Case {
        std::string text;
        int expected;
    };
    const Case cases[] = {
        {"  -12", -12},
        {"\t\n\v\f\r42", 42},
        {"+7x", 7},
        {"12 34", 12},
        {"-", 0},
        {"+", 0},
        {"+-5", 0},
        {"", 0},
        {"0x1F", 0},
        {"abc", 0},
        {"2147483648", INT_MIN},
        {"4294967297", 1},
        {"-2147483648", INT_MIN},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Common::StringToInt32(c.text), c.expected) << '"' << c.text << '"';
    }
}

TEST(ConversionsTest, EachWidthWrapsWithoutOverflowCheck)
{
    // 300 mod 256 is 44, and -1 wraps to 255.
    EXPECT_EQ(Common::StringToUInt8("300"), 44);
    EXPECT_EQ(Common::StringToUInt8("-1"), 255);
    EXPECT_EQ(Common::StringToUInt8(" +255 "), 255);

    struct Int8Case {
        std::string text;
        signed char expected;
    };
    // 255 and 128 wrap into the signed range: 255 - 256 = -1 and 128 - 256 = -128.
    for (const Int8Case& c : {Int8Case{"-128", -128}, Int8Case{"255", -1}, Int8Case{"127", 127},
                              Int8Case{"128", -128}}) {
        signed char value = 99;
        Common::StringToInt8(value, c.text);
        EXPECT_EQ(value, c.expected) << c.text;
    }

    unsigned short u16 = 7;
    // 65537 is 65536 + 1, so it stores 1.
    Common::StringToUInt16(u16, "65537");
    EXPECT_EQ(u16, 1);
    Common::StringToUInt16(u16, "-1");
    EXPECT_EQ(u16, 65535);
    Common::StringToUInt16(u16, "junk");
    EXPECT_EQ(u16, 0) << "a text without digits stores 0";

    unsigned int u32 = 7;
    Common::StringToUInt32(u32, "4294967297");
    EXPECT_EQ(u32, 1u);
    Common::StringToUInt32(u32, "4294967295");
    EXPECT_EQ(u32, 4294967295u);

    long long i64 = 7;
    // 2^63 is one past LLONG_MAX and wraps to LLONG_MIN; text after the digits is ignored, as the
    // next call shows.
    Common::StringToInt64(i64, "9223372036854775808");
    EXPECT_EQ(i64, LLONG_MIN);
    Common::StringToInt64(i64, "  -9000000000 bytes");
    EXPECT_EQ(i64, -9000000000LL);
}

TEST(ConversionsTest, NumbersToDecimalText)
{
    EXPECT_EQ(Common::ByteToString(0), "0");
    EXPECT_EQ(Common::ByteToString(255), "255");
    EXPECT_EQ(Common::UShortToString(65535), "65535");
    // On two's complement 0x80000000 converts to INT_MIN, which checks that the minus sign is
    // printed.
    EXPECT_EQ(Common::IntToString(static_cast<int>(0x80000000u)), "-2147483648");
    EXPECT_EQ(Common::IntToString(-1), "-1");
    EXPECT_EQ(Common::UInt64ToString(UINT64_MAX), "18446744073709551615");
    EXPECT_EQ(Common::UInt64ToString(0), "0");
}

// Returns the number of characters written or -1 when the text does not fit; 20 characters fit
// with the terminator and 21 do not, which bounds the buffer at 21 bytes.
TEST(ConversionsTest, FormatNumberIsBoundedToTwentyOneBytes)
{
    char buffer[Common::FormatNumberBufferSize] = {};
    EXPECT_EQ(Common::FormatNumber(buffer, "%u", 4294967295u), 10);
    EXPECT_STREQ(buffer, "4294967295");
    EXPECT_EQ(Common::FormatNumber(buffer, "%s", "exactly twenty chars"), 20);
    EXPECT_EQ(Common::FormatNumber(buffer, "%s", "twenty-one characters"), -1);
}

// Blanks, tabs and NULs are trimmed only at the ends; the NUL inside the first case survives
// TrimLeft. The s suffix keeps embedded NULs, which a plain char pointer would cut off.
TEST(ConversionsTest, TrimDropsBlanksAndNulsAtTheEndsOnly)
{
    struct Case {
        std::string text, left, right, both;
    };
    const Case cases[] = {
        {" \0 a b\0 \t"s, "a b\0 \t"s, " \0 a b"s, "a b"},
        {" \0\0  \0"s, "", "", ""},
        {"", "", "", ""},
        {"x", "x", "x", "x"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Common::TrimLeft(c.text), c.left);
        EXPECT_EQ(Common::TrimRight(c.text), c.right);
        EXPECT_EQ(Common::Trim(c.text), c.both);
    }
}

TEST(ConversionsTest, ToUpperChangesOnlyAsciiLetters)
{
    // The byte \xE9 lies above 127 and is left as it is.
    EXPECT_EQ(Common::ToUpper("abz AZ 09_\xE9"), "ABZ AZ 09_\xE9");
}

// A 0x or x prefix is skipped and only the last two digits count ("ABC" gives 0xBC); a non-hex low
// digit gives 0, while a non-hex high digit counts as 0 ("G5" gives 5).
TEST(ConversionsTest, HexPairToByteReadsAtMostTheLastTwoDigits)
{
    struct Case {
        std::string text;
        unsigned expected;
    };
    const Case cases[] = {
        {"0x1F", 0x1F}, {"0Xff", 0xFF}, {"ABC", 0xBC}, {"G", 0},   {"5G", 0},
        {"G5", 5},      {"0x", 0},      {"x5", 5},     {"X5", 5},  {"", 0},
        {"f", 0xF},     {"0x0x", 0},    {"00", 0},     {"0xA", 0xA},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Common::HexPairToByte(c.text), c.expected) << c.text;
    }
}

// Result 1 for empty and 2 for more than eight digits leave the value alone; 4 for a non-hex
// character still writes a value ("G1" gives 1); 0 means the whole text parsed.
TEST(ConversionsTest, HexStringToUInt32ResultCodes)
{
    struct Case {
        std::string text;
        int result;
        unsigned value;  // 12345 means "left untouched"
    };
    const Case cases[] = {
        {"", 1, 12345},
        {"123456789", 2, 12345},
        {"1G", 4, 0},
        {"G1", 4, 1},
        {"deadBEEF", 0, 0xDEADBEEF},
        {"0", 0, 0},
        {"ffffffff", 0, 0xFFFFFFFF},
    };
    for (const Case& c : cases) {
        unsigned value = 12345;
        EXPECT_EQ(Common::HexStringToUInt32(c.text, value), c.result) << c.text;
        EXPECT_EQ(value, c.value) << c.text;
    }
}

TEST(ConversionsTest, HexStringToBinaryAndToBuffer)
{
    EXPECT_EQ(Common::HexStringToBinary("0102ff"), "\x01\x02\xff"s);
    // "abc" yields 0xAB and then 0x0C.
    EXPECT_EQ(Common::HexStringToBinary("abc"), "\xab\x0c"s) << "a final odd digit is a byte of its own";
    EXPECT_EQ(Common::HexStringToBinary(""), "");

    unsigned char four[4] = {0xEE, 0xEE, 0xEE, 0xEE};
    // Unlike HexStringToBinary, only whole pairs are written: "12345" fills two bytes, and the
    // lone 5 and the rest of the buffer stay untouched.
    Common::HexStringToBuffer("12345", four, sizeof four);
    EXPECT_EQ(four[0], 0x12);
    EXPECT_EQ(four[1], 0x34);
    EXPECT_EQ(four[2], 0xEE);
    EXPECT_EQ(four[3], 0xEE);

    unsigned char one[2] = {0xEE, 0xEE};
    // The size limits the writes to one byte even though the text holds three pairs.
    Common::HexStringToBuffer("A1B2C3", one, 1);
    EXPECT_EQ(one[0], 0xA1);
    EXPECT_EQ(one[1], 0xEE);

    unsigned char pairs[2] = {0xEE, 0xEE};
    // Each pair follows HexPairToByte: "5G" gives 0, "G5" gives 5.
    Common::HexStringToBuffer("5GG5", pairs, sizeof pairs);
    EXPECT_EQ(pairs[0], 0) << "second character not hex";
    EXPECT_EQ(pairs[1], 5) << "only the first character not hex";

    // A null buffer is accepted and nothing is written.
    Common::HexStringToBuffer("1234", nullptr, 2);  // ignored
}

TEST(ConversionsTest, RoundToNearestFive)
{
    // Remainders 1 and 2 round down and 3 and 4 round up; 253 and 254 reach 255 without
    // overflowing the byte.
    const unsigned pairs[][2] = {{0, 0},   {1, 0},     {2, 0},     {3, 5},     {4, 5},
                                 {5, 5},   {249, 250}, {251, 250}, {252, 250}, {253, 255},
                                 {254, 255}, {255, 255}};
    for (const auto& p : pairs) {
        unsigned char value = static_cast<unsigned char>(p[0]);
        EXPECT_EQ(Common::RoundToNearestFive(value), p[1]) << p[0];
    }
}

TEST(ConversionsTest, ExtractDigitsAndDots)
{
    // Only digits and dots are kept within the given length; the NUL does not stop the scan, so
    // the full eight bytes give "1.209".
    const unsigned char version[] = {'1', '.', '2', '0', 'b', 0, 0xB7, '9'};
    EXPECT_EQ(Common::ExtractDigitsAndDots(version, 5), "1.20");
    EXPECT_EQ(Common::ExtractDigitsAndDots(version, sizeof version), "1.209");
    EXPECT_EQ(Common::ExtractDigitsAndDots(version + 4, 3), "");
    EXPECT_EQ(Common::ExtractDigitsAndDots(nullptr, 4), "");
}

}  // namespace

namespace {

TEST(ConversionsTest, ListOfTextsSortsByNeighbourExchanges)
{
    int comparisons = 0;
    // Counts calls so the test can pin the number of comparisons the sort makes.
    auto less = [&comparisons](std::string a, std::string b) {
        ++comparisons;
        return a < b;
    };

    Common::list<std::string> three;
    for (const char* text : {"c", "a", "b"}) {
        three.push_back(text);
    }
    // Three elements take 3 * 2 / 2 = 3 comparisons.
    three.sort(three.begin(), three.end(), less);
    EXPECT_EQ(comparisons, 3);
    std::string order;
    for (const std::string& text : three) {
        order += text;
    }
    EXPECT_EQ(order, "abc");

    // Only the range moves; n(n-1)/2 comparisons whatever the order.
    Common::list<std::string> five;
    for (const char* text : {"z", "d", "c", "b", "a"}) {
        five.push_back(text);
    }
    comparisons = 0;
    // The range skips "z", leaving four elements: 4 * 3 / 2 = 6 comparisons, and "z" stays first.
    five.sort(++five.begin(), five.end(), less);
    EXPECT_EQ(comparisons, 6);
    order.clear();
    for (const std::string& text : five) {
        order += text;
    }
    EXPECT_EQ(order, "zabcd");

    Common::list<std::string> empty;
    comparisons = 0;
    empty.sort(empty.begin(), empty.end(), less);
    EXPECT_EQ(comparisons, 0);
}

// Doubles print like printf %f with six decimals, -0.0 keeps its sign, and
// AttributeValue::ToString gives the same text.
TEST(ConversionsTest, DoublesPrintWithSixDecimals)
{
    const struct {
        double value;
        const char* text;
    } cases[] = {
        {0.0, "0.000000"},
        {12.5, "12.500000"},
        {-2.25, "-2.250000"},
        {2.0 / 3.0, "0.666667"},
        {1e20, "100000000000000000000.000000"},
        {-0.0, "-0.000000"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Common::NumberToString<double>(c.value), c.text);
        EXPECT_EQ(Core::AttributeValue(c.value).ToString(), c.text);
    }
    // The largest double still fits the 1078-byte buffer.
    EXPECT_EQ(Common::NumberToString<double>(DBL_MAX).size(), 316u);
}

// 1077 characters plus the terminator fill the 1078-byte buffer; one more returns -1 and leaves
// the buffer empty rather than holding a partial text.
TEST(ConversionsTest, FormatDoubleIsBoundedAndEmptiesTheBufferWhenItCannotFit)
{
    char buffer[Common::FormatDoubleBufferSize];
    EXPECT_EQ(Common::FormatDouble(buffer, "%f", 1.5), 8);
    EXPECT_STREQ(buffer, "1.500000");
    const std::string fits(1077, 'x');
    EXPECT_EQ(Common::FormatDouble(buffer, "%s", fits.c_str()), 1077);
    EXPECT_EQ(std::string(buffer), fits);
    const std::string tooLong(1078, 'x');
    EXPECT_EQ(Common::FormatDouble(buffer, "%s", tooLong.c_str()), -1);
    EXPECT_STREQ(buffer, "");
}

// The sign must be followed right away by a digit ("- 5" gives 0); \xA0 is not skipped as
// whitespace; 2^64+1 wraps to 1; the embedded NUL ends the digits, so "4\0" "2" reads 4.
TEST(ConversionsTest, ParseInt64ReadsTheLeadingSignedDigits)
{
    const struct {
        std::string text;
        long long value;
    } cases[] = {
        {"42", 42},
        {"  -17", -17},
        {"+8", 8},
        {"\t\n 5x9", 5},
        {"12 34", 12},
        {"", 0},
        {"abc", 0},
        {"- 5", 0},
        {"+-5", 0},
        {"-0", 0},
        {"\xA0" "7", 0},
        {"9223372036854775807", LLONG_MAX},
        {"9223372036854775808", LLONG_MIN},
        {"18446744073709551617", 1},
        {"4\0" "2"s, 4},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Common::ParseInt64(c.text), c.value) << c.text;
    }
}

}  // namespace
