// The utilities beside the component log: case-insensitive search, trimming,
// log folders, the process console and the computer-model query.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "Source/basecomp/Console.h"
#include "Source/basecomp/LogUtilities.h"
#include "Source/basecomp/TextUtilities.h"
#include "Source/basecomp/WmiQuery.h"
#include "platform/console.h"
#include "platform/described_machine.h"
#include "platform/file.h"
#include "platform/testing.h"

namespace {

// Each row gives the index of the first case-insensitive match. An empty pattern, a pattern longer
// than the text, an empty text and either null argument all give -1. In the first row,
// "/VERBOSE_LOG" starts after the 17 characters "host.exe /silent ".
TEST(TextUtilities, FindNoCase)
{
    struct Case {
        const char16_t* text;
        const char16_t* pattern;
        int64_t expected;
    };
    const Case cases[] = {
        {u"host.exe /silent /VERBOSE_LOG /x", u"/verbose_log", 17},
        {u"xxabcx", u"ABC", 2},
        {u"abc", u"abc", 0},
        {u"abc", u"", -1},
        {u"ab", u"abc", -1},
        {u"abc", u"q", -1},
        {u"", u"a", -1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FindNoCase(c.text, c.pattern), c.expected) << AnsiText(c.text) << " / " << AnsiText(c.pattern);
    }
    EXPECT_EQ(FindNoCase(nullptr, u"a"), -1);
    EXPECT_EQ(FindNoCase(u"a", nullptr), -1);
}

TEST(TextUtilities, TrimTrailingBlanks)
{
    // Spaces, tabs, carriage returns and line feeds are cut only from the end, so the leading
    // space and the inner tab stay. Text made only of blanks becomes empty.
    WCHAR model[32] = u"Server 9000 \r\n";
    TrimTrailingBlanks(model);
    EXPECT_EQ(std::u16string(model), u"Server 9000");
    WCHAR inner[32] = u" a\tb\t \n";
    TrimTrailingBlanks(inner);
    EXPECT_EQ(std::u16string(inner), u" a\tb");
    WCHAR blank[8] = u" \t\r\n";
    TrimTrailingBlanks(blank);
    EXPECT_EQ(std::u16string(blank), u"");

    // The text is handled as its first 255 characters.
    std::u16string longText(300, u'x');
    // The 300 x's hold no blanks, yet the result is 255 characters long, so a terminator is
    // written at that length.
    TrimTrailingBlanks(longText.data());
    EXPECT_EQ(std::u16string(longText.c_str()), std::u16string(255, u'x'));
}

TEST(TextUtilities, AnsiConversionBothWays)
{
    // é becomes a single byte and converts back unchanged, while the CJK character has no
    // single-byte form and becomes '?'.
    EXPECT_EQ(AnsiText(u"caf\u00e9 \u6f22"), "caf\xe9 ?");
    EXPECT_EQ(AnsiToWide("caf\xe9"), u"caf\u00e9");
    EXPECT_EQ(AnsiText(u""), "");
}

TEST(LogUtilities, CreateLogDirectoriesMakesEveryLevel)
{
    plat::test::resetMachine();
    // Each missing level of the path is created. The second call has no trailing backslash, yet it
    // still creates its last level and leaves a file in the existing folder in place; that file is
    // written through the host path behind the simulated C: drive.
    CreateLogDirectories(u"C:\\one\\two\\three\\");
    EXPECT_EQ(GetFileAttributesW(u"C:\\one\\two\\three") & FILE_ATTRIBUTE_DIRECTORY, FILE_ATTRIBUTE_DIRECTORY);
    // Existing levels are kept with their files.
    const std::string host = plat::toHostPath(u"C:\\one\\two\\keep.txt");
    std::ofstream(host) << "kept";
    CreateLogDirectories(u"C:\\one\\two\\other");
    EXPECT_TRUE(std::filesystem::exists(host));
    EXPECT_EQ(GetFileAttributesW(u"C:\\one\\two\\other") & FILE_ATTRIBUTE_DIRECTORY, FILE_ATTRIBUTE_DIRECTORY);
}

TEST(LogUtilities, TimestampIsTheShortDateAndThe24HourTime)
{
    plat::test::resetMachine();
    plat::test::setWallClock(1772719629000);  // 2026-03-05 14:07:09 UTC
    WCHAR timestamp[256] = {};
    // The timestamp is the month, day and year without leading zeros, then the 24-hour time. A
    // six-character buffer keeps five characters plus the terminator, giving "3/5/2".
    GetLogTimestamp(timestamp, 256);
    EXPECT_EQ(std::u16string(timestamp), u"3/5/2026 14:07:09");
    WCHAR time[256] = {};
    GetLogTime(time, 256);
    EXPECT_EQ(std::u16string(time), u"14:07:09");
    WCHAR small[6] = {};
    GetLogTimestamp(small, 6);
    EXPECT_EQ(std::u16string(small), u"3/5/2");
}

TEST(LogUtilities, ModuleVersionNeedsAVersionResource)
{
    plat::test::resetMachine();
    WCHAR version[64] = u"unchanged";
    // The simulated module has no version resource, so the call fails and leaves the buffer as it
    // was.
    EXPECT_FALSE(GetModuleVersionText(version, 64));
    EXPECT_EQ(std::u16string(version), u"unchanged");
}

TEST(Console, OpenConsoleAllocatesAndSizesTheScreenBuffer)
{
    // Only the calls made by OpenConsole are compared, so the recorded calls before the count
    // taken here are cut off. The handles -11, -10 and -12 are standard output, input and error,
    // and the buffer is set to 80 by 500.
    const size_t before = plat::consoleCalls().size();
    OpenConsole();
    std::vector<std::string> calls = plat::consoleCalls();
    calls.erase(calls.begin(), calls.begin() + static_cast<std::ptrdiff_t>(before));
    const std::vector<std::string> expected = {
        "AllocConsole",
        "GetStdHandle -11",
        "GetConsoleScreenBufferInfo -11",
        "SetConsoleScreenBufferSize -11 80x500",
        "GetStdHandle -11",
        "GetStdHandle -10",
        "GetStdHandle -12",
    };
    EXPECT_EQ(calls, expected);
    EXPECT_EQ(AllocConsole(), FALSE);  // the process has its console now
}

class Wmi : public ::testing::Test {
protected:
    void SetUp() override { plat::test::resetMachine(); }
};

TEST_F(Wmi, MatchesTheMachineModelIgnoringCaseAndTrailingBlanks)
{
    struct Case {
        const char16_t* model;
        int expected;
    };
    // The simulated machine reports "Simulated Server". The match ignores case and trailing blanks
    // in the argument, but a shorter prefix or an extra word does not match, and neither an empty
    // nor a null model ever matches.
    const Case cases[] = {
        {u"Simulated Server", 1},
        {u"SIMULATED server \r\n", 1},
        {u"Simulated", 0},
        {u"Simulated Server 2", 0},
        {u"", 0},
    };
    for (const Case& c : cases) {
        // No Connect is called first; MatchesSystemModel makes its own connection and leaves no
        // error code.
        WmiQuery query;
        EXPECT_EQ(query.MatchesSystemModel(c.model), c.expected) << AnsiText(c.model);
        EXPECT_EQ(query.ErrorCode(), 0u);
    }
    WmiQuery query;
    EXPECT_EQ(query.MatchesSystemModel(nullptr), 0);
}

TEST_F(Wmi, ReadsTextAndIntegerProperties)
{
    WmiQuery query;
    ASSERT_EQ(query.Connect(u"root\\cimv2"), 1);
    ASSERT_EQ(query.ExecQuery(u"Win32_ComputerSystem"), 1);
    WCHAR model[256] = {};
    EXPECT_EQ(query.ReadProperty(u"Model", model), 1);
    EXPECT_EQ(std::u16string(model), u"Simulated Server");
    // The objects were read to their end: a second read needs the query again.
    LONG processors = 0;
    EXPECT_EQ(query.ReadProperty(u"NumberOfProcessors", &processors), 1);
    EXPECT_EQ(processors, 0);
    ASSERT_EQ(query.ExecQuery(u"Win32_ComputerSystem"), 1);
    EXPECT_EQ(query.ReadProperty(u"NumberOfProcessors", &processors), 1);
    EXPECT_EQ(processors, 4);
    ASSERT_EQ(query.ExecQuery(u"Win32_ComputerSystem"), 1);
    // An unknown property and an unknown class both answer 0. A failed ExecQuery leaves no
    // enumerator for the following read.
    EXPECT_EQ(query.ReadProperty(u"NoSuchProperty", model), 0);
    EXPECT_EQ(query.ExecQuery(u"Win32_NoSuchClass"), 0);
    EXPECT_EQ(query.ReadProperty(u"Model", model), 0);  // no enumerator
}

TEST_F(Wmi, AFailedConnectionLeavesTheComError)
{
    WmiQuery query;
    // A namespace the simulation does not serve makes Connect fail with ErrorCom and its fixed
    // message.
    EXPECT_EQ(query.Connect(u"ROOT\\NOWHERE"), 0);
    EXPECT_EQ(query.ErrorCode(), WmiQuery::ErrorCom);
    EXPECT_EQ(std::u16string(query.ErrorText()), u"An error occurred initializing the COM environment.");
    // Every later call answers 0.
    EXPECT_EQ(query.Connect(u"ROOT\\CIMV2"), 0);
    EXPECT_EQ(query.ExecQuery(u"Win32_ComputerSystem"), 0);
    EXPECT_EQ(query.MatchesSystemModel(u"Simulated Server"), 0);
    query.Release();
    // COM was given back once: a fresh query starts it again.
    WmiQuery fresh;
    EXPECT_EQ(fresh.MatchesSystemModel(u"Simulated Server"), 1);
}

class DescribedModel : public describedtest::DescribedMachine {};

TEST_F(DescribedModel, TheQueryAnswersTheDescribedModel)
{
    // The described model carries trailing spaces, which the match ignores. It also replaces the
    // default model, so "Simulated Server" no longer matches.
    use(machine({{"model", "Rack Unit 7  "}}));
    WmiQuery query;
    EXPECT_EQ(query.MatchesSystemModel(u"rack unit 7"), 1);
    EXPECT_EQ(query.MatchesSystemModel(u"Simulated Server"), 0);
}

} // namespace
