/*
 * Tests a wide-character string with a scratch buffer. OpenBuffer hands out writable storage of a
 * given capacity holding the current text, cut to fit. CloseBuffer then sets the text from a count
 * or up to a terminator and frees the buffer. Copy construction copies only the text, while
 * assignment keeps the target's own open buffer, and case conversion frees any open buffer. Null
 * text counts as empty; a null argument makes the search answer -1 and the compare answer 1.
 */
#include <gtest/gtest.h>

#include <string>

#include "Source/basecomp/Str.h"

namespace {

TEST(CStr, CopiesTextButNotScratchBuffer)
{
    CStr original(u"abc");
    original.OpenBuffer(10);
    CStr copy(original);
    EXPECT_EQ(copy, u"abc");
    EXPECT_EQ(copy.BufferCapacity(), 0u);

    CStr assigned;
    assigned.OpenBuffer(5);
    assigned = original;
    EXPECT_EQ(assigned, u"abc");
    EXPECT_EQ(assigned.BufferCapacity(), 5u);

    assigned = static_cast<const WCHAR*>(nullptr);
    EXPECT_TRUE(assigned.empty());
    EXPECT_TRUE(CStr(static_cast<const WCHAR*>(nullptr)).empty());
}

TEST(CStr, OpenBufferOfZeroHoldsTextAndCloseTakesCount)
{
    CStr text(u"abc");
    // Capacity 0 opens a buffer just big enough for the text plus terminator, 4 for "abc".
    // CloseBuffer(2) then keeps the first two characters.
    WCHAR* buffer = text.OpenBuffer(0);
    EXPECT_EQ(text.BufferCapacity(), 4u);
    EXPECT_EQ(std::u16string(buffer), u"abc");
    text.CloseBuffer(2);
    EXPECT_EQ(text, u"ab");
    EXPECT_EQ(text.BufferCapacity(), 0u);
}

TEST(CStr, OpenBufferCutsTextToCapacity)
{
    CStr text(u"abcdef");
    // Capacity 3 holds two characters and the terminator, so "abcdef" becomes "ab".
    EXPECT_EQ(std::u16string(text.OpenBuffer(3)), u"ab");
    text.CloseBuffer();
    EXPECT_EQ(text, u"ab");
}

TEST(CStr, CloseBufferWithoutTerminatorKeepsCapacityLessOne)
{
    CStr text;
    WCHAR* buffer = text.OpenBuffer(4);
    std::u16string(u"wxyz").copy(buffer, 4);
    // Count 0 means scanning for a terminator. With none in the 4 slots, the text keeps capacity
    // less one, "wxy".
    text.CloseBuffer(0);
    EXPECT_EQ(text, u"wxy");
}

TEST(CStr, CloseBufferStopsAtTerminatorAndNeverReadsPastTheBuffer)
{
    CStr text;
    WCHAR* buffer = text.OpenBuffer(8);
    std::u16string(u"hi").copy(buffer, 2);
    buffer[2] = 0;
    text.CloseBuffer(0);
    EXPECT_EQ(text, u"hi");

    buffer = text.OpenBuffer(3);
    // A count past the capacity is held to it, so the 3-slot buffer yields 3 characters, of which
    // only the first two, left from "hi", are checked.
    text.CloseBuffer(100);
    EXPECT_EQ(text.size(), 3u);
    EXPECT_EQ(text.substr(0, 2), u"hi");
}

TEST(CStr, CloseBufferWithoutOpenBufferKeepsText)
{
    CStr text(u"kept");
    text.CloseBuffer(2);
    EXPECT_EQ(text, u"kept");
}

TEST(CStr, Substring)
{
    const CStr text(u"abcdef");
    // A start at or past the end gives empty text, and a length running beyond the end stops at
    // it.
    EXPECT_EQ(text.Substring(2, 3), u"cde");
    EXPECT_EQ(text.Substring(4, 10), u"ef");
    EXPECT_EQ(text.Substring(6, 1), u"");
    EXPECT_EQ(text.Substring(9, 1), u"");
}

TEST(CStr, TrimsWhiteSpaceRuns)
{
    CStr text(u" \t\r\n a b \t\r\n");
    text.TrimTrailingSpace();
    EXPECT_EQ(text, u" \t\r\n a b");
    text.TrimLeadingSpace();
    EXPECT_EQ(text, u"a b");

    CStr blank(u" \t ");
    blank.TrimTrailingSpace();
    EXPECT_TRUE(blank.empty());
}

TEST(CStr, CompareNoCase)
{
    const CStr text(u"Hello");
    EXPECT_EQ(text.CompareNoCase(u"hELLO"), 0);
    EXPECT_LT(text.CompareNoCase(u"help"), 0);
    EXPECT_GT(text.CompareNoCase(u"hell"), 0);
    EXPECT_LT(CStr(u"Hell").CompareNoCase(u"hello"), 0);
    EXPECT_EQ(text.CompareNoCase(nullptr), 1);
}

TEST(CStr, FindNoCase)
{
    const CStr text(u"xxabcx");
    EXPECT_EQ(text.FindNoCase(u"ABC"), 2);
    EXPECT_EQ(text.FindNoCase(u"q"), -1);
    EXPECT_EQ(text.FindNoCase(nullptr), -1);
}

TEST(CStr, ConvertsCaseAndFreesTheScratchBuffer)
{
    CStr text(u"MiXed 1");
    text.OpenBuffer(20);
    text.ToUpper();
    EXPECT_EQ(text, u"MIXED 1");
    EXPECT_EQ(text.BufferCapacity(), 0u);
    text.ToLower();
    EXPECT_EQ(text, u"mixed 1");

    CStr empty;
    empty.ToUpper();
    EXPECT_TRUE(empty.empty());
}

} // namespace
