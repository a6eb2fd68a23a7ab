/*
 * Checks the plain-text helpers: trimming, upper-casing, prefix and suffix tests, substring
 * search, replace, split, join, number parsing and formatting. Cases are tables run in loops, with
 * SCOPED_TRACE naming the failing input. Edge cases are empty strings and patterns, overlapping
 * matches, values just past the integer limits, and trailing text after a number.
 */
#include <gtest/gtest.h>

#include "os_common/generic/TextFunctions.h"

namespace {

TEST(TextTrim, RemovesEveryStandardWhiteSpaceByte)
{
    // Each of the six bytes space, tab, newline, vertical tab, form feed and carriage return is
    // stripped at both ends; the inner space is kept.
    const std::string padded = " \t\n\v\f\rmid dle \t\n\v\f\r";
    EXPECT_EQ(trimLeft(padded), "mid dle \t\n\v\f\r");
    EXPECT_EQ(trimRight(padded), " \t\n\v\f\rmid dle");
    EXPECT_EQ(trim(padded), "mid dle");
    EXPECT_EQ(trim(" \t "), "");
    EXPECT_EQ(trim(""), "");
}

TEST(TextCase, ToUpperWorksByteByByte)
{
    // Only ASCII letters change; the high byte at the end passes through unchanged.
    EXPECT_EQ(toUpper("abc-XyZ 09\xE9"), "ABC-XYZ 09\xE9");
}

struct AffixCase {
    const char* text;
    const char* affix;
    bool caseSensitive;
    bool starts;
    bool ends;
};

TEST(TextAffix, StartsWithAndEndsWith)
{
    // An empty affix matches any text, even an empty one; an affix longer than the text never
    // matches; without case sensitivity "aBa" both starts and ends with "AbA".
    const AffixCase cases[] = {
        {"ABC", "ab", false, true, false},
        {"ABC", "ab", true, false, false},
        {"ab", "abc", false, false, false},
        {"file.XML", ".xml", false, false, true},
        {"file.XML", ".xml", true, false, false},
        {"file.xml", ".xml", true, false, true},
        {"anything", "", true, true, true},
        {"", "", false, true, true},
        {"aBa", "AbA", false, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " / " + c.affix);
        EXPECT_EQ(startsWith(c.text, c.affix, c.caseSensitive), c.starts);
        EXPECT_EQ(endsWith(c.text, c.affix, c.caseSensitive), c.ends);
    }
}

TEST(TextContains, FindsNeedleWithAndWithoutCase)
{
    // An empty needle is found in any text, an empty text included.
    struct {
        const char* text;
        const char* needle;
        bool caseSensitive;
        bool found;
    } const cases[] = {
        {"smart array p440", "ARRAY", false, true},
        {"smart array p440", "ARRAY", true, false},
        {"smart array p440", "array", true, true},
        {"abc", "", true, true},
        {"", "", false, true},
        {"", "a", false, false},
        {"ab", "abc", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " / " + c.needle);
        EXPECT_EQ(containsText(c.text, c.needle, c.caseSensitive), c.found);
    }
}

struct ReplaceCase {
    const char* text;
    const char* pattern;
    const char* replacement;
    const char* expected;
};

TEST(TextReplace, ReplacesEachOccurrenceOnceInPlaceAndAsCopy)
{
    // Matches are taken left to right without overlap and replacement text is not searched again:
    // "aaa" with "aa" gives "ba", and "a" to "aa" doubles each byte instead of looping. An empty
    // pattern leaves the text unchanged.
    const ReplaceCase cases[] = {
        {"aaa", "a", "aa", "aaaaaa"},
        {"a\r\nb\r\n", "\r\n", "\n", "a\nb\n"},
        {"abc", "", "x", "abc"},
        {"xyx", "x", "", "y"},
        {"xxxx", "xx", "", ""},
        {"", "a", "b", ""},
        {"abab", "ab", "ba", "baba"},
        {"aaa", "aa", "b", "ba"},
        {"no match", "x", "y", "no match"},
        {"\nab\n", "\n", "\n\t", "\n\tab\n\t"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const std::string original = c.text;
        EXPECT_EQ(replaceAll(original, c.pattern, c.replacement), c.expected);
        // The copy form must leave its argument untouched; the pointer form edits the string in
        // place.
        EXPECT_EQ(original, c.text);
        std::string inPlace = c.text;
        replaceAll(&inPlace, c.pattern, c.replacement);
        EXPECT_EQ(inPlace, c.expected);
    }
}

struct SplitCase {
    const char* text;
    bool keepEmpty;
    std::vector<std::string> expected;
};

TEST(TextSplit, FieldsWithAndWithoutEmptyOnes)
{
    // With keepEmpty, n separators give n + 1 fields, so ":" gives two empty fields; an empty text
    // gives no fields either way.
    const SplitCase cases[] = {
        {"a::b", true, {"a", "", "b"}},
        {"a::b", false, {"a", "b"}},
        {":a:", true, {"", "a", ""}},
        {":a:", false, {"a"}},
        {"a:", true, {"a", ""}},
        {"a:", false, {"a"}},
        {"", true, {}},
        {"", false, {}},
        {"abc", true, {"abc"}},
        {":", true, {"", ""}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(splitString(c.text, ":", c.keepEmpty), c.expected);
    }
}

TEST(TextJoin, SeparatorOnlyBetweenElements)
{
    EXPECT_EQ(joinStrings({}, ", "), "");
    EXPECT_EQ(joinStrings({"one"}, ", "), "one");
    EXPECT_EQ(joinStrings({"a", "", "c"}, ", "), "a, , c");
    EXPECT_EQ(joinWithBackslash({"C:", "dir", "file.txt"}), "C:\\dir\\file.txt");
    // Splitting with empty fields kept and joining with the same separator gives back the original
    // text.
    EXPECT_EQ(joinStrings(splitString("x;y;;z", ";", true), ";"), "x;y;;z");
}

struct IntCase {
    const char* text;
    int base;
    int32_t expected;
};

TEST(TextNumbers, StringToIntReadsLeadingNumberOrGivesZero)
{
    // Leading whitespace is skipped and trailing text ignored; a value past the 32-bit signed
    // range gives 0 instead of being clamped. The minimum is written as -2147483647 - 1 because
    // 2147483648 does not fit an int literal.
    const IntCase cases[] = {
        {"ff", 16, 255},
        {"ff", 10, 0},
        {"FF", 16, 255},
        {"  42", 10, 42},
        {"12ab", 10, 12},
        {"-17", 10, -17},
        {"2147483647", 10, 2147483647},
        {"2147483648", 10, 0},
        {"-2147483648", 10, -2147483647 - 1},
        {"", 10, 0},
        {"   ", 16, 0},
        {"10", 8, 10},
        {"7fffffff", 16, 2147483647},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " base " + std::to_string(c.base));
        EXPECT_EQ(stringToInt(c.text, c.base), c.expected);
    }
}

TEST(TextNumbers, StringToUnsignedIsDecimalAndZeroOnFailure)
{
    EXPECT_EQ(stringToUnsigned("4294967295"), 4294967295u);
    EXPECT_EQ(stringToUnsigned("4294967296"), 0u);
    EXPECT_EQ(stringToUnsigned(" 7 apples"), 7u);
    EXPECT_EQ(stringToUnsigned("ff"), 0u);
    // A minus sign makes the value 0, even for "-0"; 4294967296, one past the 32-bit maximum, also
    // gives 0.
    EXPECT_EQ(stringToUnsigned("-1"), 0u);
    EXPECT_EQ(stringToUnsigned(" -0"), 0u);
    EXPECT_EQ(stringToUnsigned(""), 0u);
}

TEST(TextNumbers, StringToDoubleReadsLeadingNumberOrGivesZero)
{
    const struct {
        const char* text;
        double expected;
    } cases[] = {
        {"2.5", 2.5},
        {"  -0.125", -0.125},
        {"+3", 3.0},
        {"1e3", 1000.0},
        {"7.5 volts", 7.5},
        {".5", 0.5},
        {"12,5", 12.0},
        {"volts", 0.0},
        {"", 0.0},
        {"1e999", 0.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_DOUBLE_EQ(stringToDouble(c.text), c.expected);
    }
}

TEST(TextNumbers, NumberToTextIsPlainDecimal)
{
    EXPECT_EQ(intToString(0), "0");
    EXPECT_EQ(intToString(-2147483647 - 1), "-2147483648");
    EXPECT_EQ(intToString(1234567), "1234567");
    EXPECT_EQ(uintToString(4294967295u), "4294967295");
    EXPECT_EQ(uint64ToString(18446744073709551615ull), "18446744073709551615");
}

TEST(TextConstants, Parentheses)
{
    EXPECT_EQ(openParenthesis + "x" + closeParenthesis, "(x)");
}

} // namespace
