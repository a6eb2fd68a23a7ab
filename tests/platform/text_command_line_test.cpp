// Command-line splitting by the Windows rules and code-page conversion.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/command_line.h"
#include "platform/error.h"
#include "platform/testing.h"

namespace {

// Tests CommandLineToArgvW splitting, the process command line that a test can set, and
// conversions between UTF-16 and the ANSI and UTF-8 code pages. split and the toAnsi and toWide
// helpers wrap the calls so each case compares whole results. The two conversion helpers call once
// with no buffer to learn the length, then again to fill a buffer of exactly that size. split also
// checks that the returned array ends in a null entry and releases it with LocalFree, as the
// caller of CommandLineToArgvW must.
std::vector<std::u16string> split(const char16_t* line) {
    int count = 0;
    LPWSTR* argv = CommandLineToArgvW(line, &count);
    std::vector<std::u16string> out;
    for (int i = 0; i < count; ++i) {
        out.emplace_back(argv[i]);
    }
    EXPECT_EQ(argv[count], nullptr);
    LocalFree(argv);
    return out;
}

struct SplitCase {
    const char16_t* line;
    std::vector<std::u16string> args;
};

TEST(CommandLine, SplitsByTheWindowsRules) {
    const SplitCase cases[] = {
        // The program name: up to the closing quote, backslashes taken as they are.
        {u"\"C:\\Program Files\\host.exe\" -s", {u"C:\\Program Files\\host.exe", u"-s"}},
        {u"C:\\dir\\\"x\" a", {u"C:\\dir\\\"x\"", u"a"}},
        {u"host.exe", {u"host.exe"}},
        {u"host.exe   ", {u"host.exe"}},
        {u"p \"abc\" d e", {u"p", u"abc", u"d", u"e"}},
        {u"p a\\\\\\b d\"e f\"g h", {u"p", u"a\\\\\\b", u"de fg", u"h"}},
        {u"p a\\\\\\\"b c d", {u"p", u"a\\\"b", u"c", u"d"}},
        {u"p a\\\\\\\\\"b c\" d e", {u"p", u"a\\\\b c", u"d", u"e"}},
        {u"p \"\" x", {u"p", u"", u"x"}},
        {u"p \"a b\\\\\"", {u"p", u"a b\\"}},
        {u"p \"\"\"a\"\"\"", {u"p", u"\"a\""}},
        {u"p\t-f\t\t\"C:\\pkg dir\\\\\"", {u"p", u"-f", u"C:\\pkg dir\\"}},
        {u"p --discover=C:\\out.xml -v", {u"p", u"--discover=C:\\out.xml", u"-v"}},
    };
    // After the program name, backslashes count only before a quote. 2n of them give n backslashes
    // and the quote opens or closes quoting; 2n+1 give n backslashes and a literal quote. So a,
    // three backslashes, quote, b becomes a\"b, while a, four backslashes, then "b c" becomes a\\b
    // c.
    for (const SplitCase& c : cases) {
        // Narrows each UTF-16 unit to a char, only for the failure message.
        EXPECT_EQ(split(c.line), c.args) << std::string(c.line, c.line + std::char_traits<char16_t>::length(c.line));
    }
    int count = 0;
    // Without a count pointer the call fails and returns null.
    EXPECT_EQ(CommandLineToArgvW(u"x", nullptr), nullptr);
    LPWSTR* own = CommandLineToArgvW(u"", &count);
    EXPECT_EQ(count, 1);  // the program's own path
    LocalFree(own);
}

TEST(CommandLine, TestsSetTheProcessCommandLine) {
    plat::test::setCommandLine(u"\"C:\\Kestrum\\host.exe\" -f -s caf\u00e9 \u2603");
    EXPECT_EQ(std::u16string(GetCommandLineW()), u"\"C:\\Kestrum\\host.exe\" -f -s caf\u00e9 \u2603");
    // The A form converts through the ANSI code page: é becomes 0xE9, and the snowman, which that
    // code page lacks, becomes '?'.
    EXPECT_EQ(std::string(GetCommandLineA()), "\"C:\\Kestrum\\host.exe\" -f -s caf\xe9 ?");
    int count = 0;
    LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &count);
    // Five arguments: the quoted program path, -f, -s, the accented word and the snowman.
    EXPECT_EQ(count, 5);
    LocalFree(argv);
}

// Passing the string's size instead of -1 leaves the terminator out, so n is the exact byte count
// of the result. usedDefault is written by both calls, and the second call's value is the one the
// caller sees.
std::string toAnsi(const std::u16string& text, UINT codePage, BOOL* usedDefault = nullptr) {
    const int n = WideCharToMultiByte(codePage, 0, text.c_str(), static_cast<int>(text.size()), nullptr, 0, nullptr,
                                      usedDefault);
    std::string out(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(codePage, 0, text.c_str(), static_cast<int>(text.size()), out.data(), n, nullptr, usedDefault);
    return out;
}

// Same two-call pattern as toAnsi; flags reach both calls, so a rejecting flag makes the first
// call return 0 and the result empty.
std::u16string toWide(const std::string& text, UINT codePage, DWORD flags = 0) {
    const int n = MultiByteToWideChar(codePage, flags, text.c_str(), static_cast<int>(text.size()), nullptr, 0);
    std::u16string out(static_cast<size_t>(n), u'\0');
    MultiByteToWideChar(codePage, flags, text.c_str(), static_cast<int>(text.size()), out.data(), n);
    return out;
}

TEST(CodePages, AnsiIsWindows1252WithQuestionMarks) {
    struct Case {
        std::u16string wide;
        std::string ansi;
        bool lossy;
    };
    const Case cases[] = {
        {u"plain", "plain", false},
        {u"caf\u00e9 \u00ff", "caf\xe9 \xff", false},
        {u"\u20ac \u2122 \u0160 \u2026", "\x80 \x99 \x8a \x85", false},
        {u"\u0081\u009d", "\x81\x9d", false},  // undefined bytes: the same control characters
        {u"\u2603 \u4e2d \u0080", "? ? ?", true},
        {u"\U0001F600", "?", true},  // one character, one '?'
    };
    for (const Case& c : cases) {
        // Starts at -1, which is neither TRUE nor FALSE, so the check proves the call wrote the
        // flag.
        BOOL used = -1;
        EXPECT_EQ(toAnsi(c.wide, CP_ACP, &used), c.ansi);
        EXPECT_EQ(used, c.lossy ? TRUE : FALSE);
        // Only lossless cases can round-trip: a '?' cannot turn back into the character it
        // replaced.
        if (!c.lossy) {
            EXPECT_EQ(toWide(c.ansi, CP_ACP), c.wide);
        }
    }
    EXPECT_EQ(GetACP(), 1252u);
}

TEST(CodePages, Utf8RoundTripsAndRejectsBadInputOnRequest) {
    const std::u16string text = u"a\u00e9\u20ac\U0001F600z";
    // The emoji outside the BMP is a surrogate pair in UTF-16 and four bytes in UTF-8.
    const std::string utf8 = toAnsi(text, CP_UTF8);
    EXPECT_EQ(utf8, "a\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80z");
    EXPECT_EQ(toWide(utf8, CP_UTF8), text);
    // Without flags an invalid byte becomes U+FFFD; with MB_ERR_INVALID_CHARS the same input makes
    // the call return 0.
    EXPECT_EQ(toWide("a\xff" "b", CP_UTF8), u"a\ufffdb");
    SetLastError(0);
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, "a\xff", 2, nullptr, 0), 0);
    EXPECT_EQ(GetLastError(), ERROR_NO_UNICODE_TRANSLATION);
    // -1 counts the terminating zero; a short buffer fails.
    EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, u"ab", -1, nullptr, 0, nullptr, nullptr), 3);
    char small[2];
    // "abc" with -1 needs 4 bytes including the terminator, so a 2-byte buffer fails.
    EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, u"abc", -1, small, 2, nullptr, nullptr), 0);
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    // For CP_UTF8 the default-character argument must be null; passing "?" is rejected.
    EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, u"a", 1, nullptr, 0, "?", nullptr), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(WideCharToMultiByte(437, 0, u"a", 1, nullptr, 0, nullptr, nullptr), 0);
}

} // namespace
