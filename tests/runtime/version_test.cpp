/*
 * Tests how SimpleVersion and XQDriveVersion split text into 32-bit parts, compare them and weight
 * them. SimpleVersion takes each run of decimal digits as one part; XQDriveVersion also turns
 * letters into numbers placed ahead of the digit parts. Both keep the original text for toString,
 * compare() returns a signed value whose sign every relational operator follows, and a plain
 * version built from a drive version keeps its parts and text.
 */
#include <gtest/gtest.h>

#include "os_common/generic/FirmwareVersion.h"

namespace {

using Parts = std::vector<uint32_t>;

TEST(VersionParse, SimpleVersionTakesDigitRuns)
{
    // Leading zeros vanish ("06" gives 6); a digit run above 4294967295 ends parsing and keeps
    // only the parts before it; a long run of zeros ending in 7 still gives 7.
    const std::pair<const char*, Parts> cases[] = {
        {"6.60", {6, 60}},
        {"6.06", {6, 6}},
        {"v1.2-b03 (x)", {1, 2, 3}},
        {"", {}},
        {"no digits", {}},
        {"4294967295.1", {4294967295u, 1}},
        {"1.4294967296.2", {1}},
        {"1.00000000000000000007", {1, 7}},
    };
    for (const auto& [text, parts] : cases) {
        SimpleVersion version(text);
        EXPECT_EQ(version.getParts(), parts) << text;
        EXPECT_EQ(version.toString(), text);
    }
}

TEST(VersionParse, DriveVersionPutsLettersFirst)
{
    // Letters take base-36 digit values (A 10, D 13, Q 26, X 33) in either case; an upper-case
    // "XQ" followed by more text is dropped, while alone or in lower case it counts; here a run
    // above 2147483647 ends parsing.
    const std::pair<const char*, Parts> cases[] = {
        {"XQD3", {13, 3}},
        {"D3", {13, 3}},
        {"1A2", {10, 1, 2}},
        {"b1.c2", {11, 12, 1, 2}},
        {"XQ", {33, 26}},
        {"xqD3", {33, 26, 13, 3}},
        {"XQ2147483647", {2147483647u}},
        {"XQ1-2147483648-5", {1}},
        {"", {}},
    };
    for (const auto& [text, parts] : cases) {
        XQDriveVersion version(text);
        EXPECT_EQ(version.getParts(), parts) << text;
        EXPECT_EQ(version.toString(), text);
    }
}

struct CompareCase {
    const char* left;
    const char* right;
    int sign;
};

// Reduces a comparison result to -1, 0 or 1, so the tests check only the sign.
int signOf(int32_t value)
{
    return (value > 0) - (value < 0);
}

TEST(VersionCompare, SignOfPartByPartComparison)
{
    // Missing trailing parts count as zero ("1.2" equals "1.2.0", "" equals "0.0"), texts without
    // digits are equal, parts compare as numbers so "10" beats "9.99", and gaps as wide as 60000
    // or near 2^32 still give the right sign.
    const CompareCase cases[] = {
        {"6.60", "6.06", 1},
        {"1.2", "1.2.0", 0},
        {"1.2", "1.2.1", -1},
        {"", "", 0},
        {"abc", "x", 0},
        {"", "0.0", 0},
        {"2017.7.13", "2017.7.14", -1},
        {"60000.0", "0.0", 1},
        {"0.0", "60000.0", -1},
        {"4294967295", "4294967294", 1},
        {"1.4294967295", "2.0", -1},
        {"10", "9.99", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.left) + " vs " + c.right);
        const SimpleVersion left(c.left), right(c.right);
        EXPECT_EQ(signOf(left.compare(right)), c.sign);
        // Swapping the sides must flip the sign, and each operator below must agree with it.
        EXPECT_EQ(signOf(right.compare(left)), -c.sign);
        EXPECT_EQ(left == right, c.sign == 0);
        EXPECT_EQ(left != right, c.sign != 0);
        EXPECT_EQ(left < right, c.sign < 0);
        EXPECT_EQ(left <= right, c.sign <= 0);
        EXPECT_EQ(left > right, c.sign > 0);
        EXPECT_EQ(left >= right, c.sign >= 0);
    }
}

TEST(VersionCompare, DriveVersionsAndMixedClasses)
{
    EXPECT_LT(XQDriveVersion("XQD3"), XQDriveVersion("XQD4"));
    EXPECT_LT(XQDriveVersion("XQD9"), XQDriveVersion("XQE0"));
    // Drive versions compare by parts, so "XQD3" equals "d3" and a drive version equals a plain
    // version with the same parts.
    EXPECT_EQ(XQDriveVersion("XQD3"), XQDriveVersion("d3"));
    EXPECT_EQ(XQDriveVersion("13.3"), SimpleVersion("13.3"));

    // A drive version's parts copy into a plain version.
    const SimpleVersion plain = XQDriveVersion("XQD3");
    EXPECT_EQ(plain.getParts(), (std::vector<uint32_t>{13, 3}));
    EXPECT_EQ(plain.toString(), "XQD3");
    EXPECT_GT(plain, SimpleVersion("13.2"));
}

TEST(VersionWeight, WeightedValueWrapsModulo32Bits)
{
    const SimpleVersion a("2017.7.13"), b("2017.7.14");
    // 2017 * 2018^2 + 7 * 2018 + 13 = 8213891647, reduced modulo 2^32.
    EXPECT_EQ(a.weightedValue(2018), static_cast<uint32_t>(8213891647ull));
    // Both values wrap, yet the 32-bit difference read as signed is still -1 for versions one
    // apart in the last part.
    EXPECT_EQ(static_cast<int32_t>(a.weightedValue(2018) - b.weightedValue(2018)), -1);
    EXPECT_EQ(SimpleVersion("1.2.3").weightedValue(10), 123u);
    EXPECT_EQ(SimpleVersion("").weightedValue(10), 0u);
}

} // namespace
