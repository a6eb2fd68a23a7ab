// The component log: its files and folders, destinations and severity
// prefixes, session banners, the shared object layout and the move of the
// verbose log onto another file.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "Source/basecomp/CmpLog.h"
#include "Source/basecomp/TextUtilities.h"
#include "installer/startup_fixture.h"
#include "platform/file.h"
#include "platform/module.h"
#include "platform/testing.h"

namespace {

// The folder a log uses when no directory is given. The main log and the default-named verbose log
// are expected inside it, and the directory getter is compared against it, trailing backslash
// included.
constexpr const char16_t* kLogFolder = u"C:\\ridurerad\\log\\";
constexpr const char16_t* kMainLog = u"C:\\ridurerad\\log\\brlsetup.log";
// The file written by a log constructed with the name "verbose.log" and no folder. Tests also
// check that it is absent when verbose mode was never set.
constexpr const char16_t* kVerboseLog = u"C:\\ridurerad\\log\\verbose.log";
// 2026-03-05 14:07:09 UTC; the default machine's local time is UTC.
constexpr int64_t kWallClock = 1772719629000;

using installertest::readFile;
using installertest::writeFile;

// Any result other than INVALID_FILE_ATTRIBUTES counts as present, so a folder with this path
// passes too.
bool exists(const std::u16string& path)
{
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

class ComponentLog : public ::testing::Test {
protected:
    // Each test starts from a reset simulated machine with the wall clock fixed. Files from
    // earlier tests never carry over, and every time prefix and banner shows the same fixed time.
    void SetUp() override
    {
        plat::test::resetMachine();
        plat::test::setWallClock(kWallClock);
    }
};

TEST_F(ComponentLog, DefaultEntriesLieInTheSystemDriveLogFolder)
{
    // With both arguments null the verbose entry's name is generated. The checks below only pin
    // its "_ZK" start and require exactly one dot in it.
    CCmpLog log(nullptr, nullptr);
    EXPECT_EQ(log.ConstructionError(), 0u);
    EXPECT_EQ(std::u16string(log.GetVerboseLogDirectory()), kLogFolder);
    const std::u16string name = log.GetVerboseLogName();
    EXPECT_EQ(name.rfind(u"_ZK", 0), 0u) << AnsiText(name);
    EXPECT_NE(name.find(u'.'), std::u16string::npos);
    EXPECT_EQ(name.find(u'.'), name.rfind(u'.'));

    // Verbose mode is set before Open so that the verbose file is created. The second Close shows
    // that closing twice reports ErrorNoFileClosed rather than 0.
    log.SetVerbose(1);
    ASSERT_EQ(log.Open(), 0u);
    EXPECT_TRUE(exists(kMainLog));
    EXPECT_TRUE(exists(kLogFolder + name));
    EXPECT_EQ(log.Close(), 0u);
    EXPECT_EQ(log.Close(), CCmpLog::ErrorNoFileClosed);
}

TEST_F(ComponentLog, GivenFolderHoldsTheVerboseLogAndEnvironmentReferencesExpand)
{
    // The directory goes through environment expansion, and the missing nested folders exist by
    // the time the file is written. Only the formatted text reaches the file, with no line ending
    // added.
    CCmpLog log(u"given.log", u"%systemdrive%\\logs\\deep\\");
    EXPECT_EQ(std::u16string(log.GetVerboseLogDirectory()), u"C:\\logs\\deep\\");
    EXPECT_EQ(std::u16string(log.GetVerboseLogName()), u"given.log");
    log.SetVerbose(1);
    ASSERT_EQ(log.Open(), 0u);
    // Destination 2 with severity 0 writes only to the verbose log, and a null source file adds no
    // location prefix, so the file holds exactly "line".
    log.Log(2, 0, nullptr, 0, "line");
    log.Close();
    EXPECT_EQ(readFile(u"C:\\logs\\deep\\given.log"), "line");
}

TEST_F(ComponentLog, DirectoryBeyondThePathLimitLeavesNoVerboseEntry)
{
    // A 300-character folder is over the path limit, so construction reports ErrorDirectoryTooLong
    // and the verbose name stays empty. Open still succeeds for the main log, destination 4 then
    // reaches only that log, and the later move changes nothing.
    const std::u16string longFolder = u"C:\\" + std::u16string(300, u'a') + u"\\";
    CCmpLog log(u"v.log", longFolder.c_str());
    EXPECT_EQ(log.ConstructionError(), CCmpLog::ErrorDirectoryTooLong);
    EXPECT_EQ(std::u16string(log.GetVerboseLogName()), u"");
    log.SetVerbose(1);
    ASSERT_EQ(log.Open(), 0u);
    log.Log(4, 0, nullptr, 0, "main only");
    log.MoveVerboseLog(u"other.log", kLogFolder);
    log.Close();
    EXPECT_EQ(readFile(kMainLog), "main only");
}

TEST_F(ComponentLog, AFileThatDoesNotOpenAnswers103)
{
    // With the verbose folder on Q:, Open answers ErrorOpenFailed and not even the main log is
    // created. The Log call afterwards is dropped, and Close finds nothing open.
    CCmpLog log(u"v.log", u"Q:\\nowhere\\");
    log.SetVerbose(1);
    EXPECT_EQ(log.Open(), CCmpLog::ErrorOpenFailed);
    log.Log(4, 0, nullptr, 0, "dropped");
    EXPECT_EQ(log.Close(), CCmpLog::ErrorNoFileClosed);
    EXPECT_FALSE(exists(kMainLog));
}

TEST_F(ComponentLog, DestinationsAndSeverities)
{
    // Each row gives a destination, a severity and each file's exact contents. Destination 0
    // writes to main only; 1 writes to verbose only, with the location prefix; 2 writes to verbose
    // only, without it. Destination 3 writes to both, with the prefix on the verbose copy; 4
    // writes to both without it; 5 writes nothing. Severities 1 to 3 add the WARNING, ERROR and
    // CRITICAL prefixes, and 7 adds none.
    struct Case {
        DWORD destination;
        DWORD severity;
        const char* main;
        const char* verbose;  // after the location prefix where there is one
        bool located;
    };
    const Case cases[] = {
        {0, 0, "text", "", false},
        {0, 2, "**ERROR** - text", "", false},
        {1, 0, "", "text", true},
        {1, 1, "", "**WARNING** - text", true},
        {2, 0, "", "text", false},
        {2, 3, "", "**CRITICAL** - text", false},
        {3, 1, "**WARNING** - text", "**WARNING** - text", true},
        {4, 3, "**CRITICAL** - text", "**CRITICAL** - text", false},
        {4, 7, "text", "text", false},
        {5, 0, "", "", false},
    };
    // The machine is reset inside the loop because each case compares whole files, and the main
    // log would otherwise keep appending.
    for (const Case& c : cases) {
        plat::test::resetMachine();
        plat::test::setWallClock(kWallClock);
        CCmpLog log(u"verbose.log", nullptr);
        log.SetVerbose(1);
        ASSERT_EQ(log.Open(), 0u);
        // The location prefix keeps only the name after the last backslash, the line in brackets
        // and the fixed time, giving "[14:07:09]::BaseComponent.cpp[121] ".
        log.Log(c.destination, c.severity, "..\\Source\\basecomp\\BaseComponent.cpp", 121, "%s", "text");
        ASSERT_EQ(log.Close(), 0u);
        const std::string where = "destination " + std::to_string(c.destination) + " severity " +
                                  std::to_string(c.severity);
        EXPECT_EQ(readFile(kMainLog), c.main) << where;
        const std::string prefix = c.located ? "[14:07:09]::BaseComponent.cpp[121] " : "";
        // A row with empty verbose text expects an empty file, with no prefix either.
        EXPECT_EQ(readFile(kVerboseLog), c.verbose[0] != 0 ? prefix + c.verbose : "") << where;
    }
}

TEST_F(ComponentLog, WithoutVerboseModeOnlyTheMainLogIsWritten)
{
    // Without SetVerbose the verbose file is never created. Destination 3 then reaches only the
    // main log and destination 1 is dropped, leaving "a1".
    CCmpLog log(u"verbose.log", nullptr);
    ASSERT_EQ(log.Open(), 0u);
    EXPECT_FALSE(exists(kVerboseLog));
    log.Log(3, 0, "x.cpp", 1, "a%d", 1);
    log.Log(1, 0, "x.cpp", 2, "b");
    log.Close();
    EXPECT_EQ(readFile(kMainLog), "a1");
}

TEST_F(ComponentLog, LongTextsAndForeignCharacters)
{
    CCmpLog log(u"verbose.log", nullptr);
    ASSERT_EQ(log.Open(), 0u);
    // 5000 characters check that long formatted text is not cut. The next line checks that é
    // survives the ANSI conversion while the CJK character becomes '?'.
    const std::string longText(5000, 'x');
    log.Log(0, 0, nullptr, 0, "%s|", longText.c_str());
    log.Log(0, 0, nullptr, 0, "%s", AnsiText(u"caf\u00e9 \u6f22").c_str());
    log.Close();
    EXPECT_EQ(readFile(kMainLog), longText + "|caf\xe9 ?");
}

TEST_F(ComponentLog, MainLogIsAppendedAcrossRuns)
{
    // Each pass builds and closes a new log, so the second run must append to the main log rather
    // than replace it.
    for (const char* line : {"first\r\n", "second\r\n"}) {
        CCmpLog log(nullptr, nullptr);
        ASSERT_EQ(log.Open(), 0u);
        log.Log(0, 0, nullptr, 0, "%s", line);
        log.Close();
    }
    EXPECT_EQ(readFile(kMainLog), "first\r\nsecond\r\n");
}

TEST_F(ComponentLog, SessionHeaderAndEnd)
{
    // Each banner's Source line holds the running executable's file name. The expected text is
    // therefore built from the module path, with everything up to the last slash or backslash
    // removed.
    WCHAR executable[MAX_PATH] = {};
    ASSERT_GT(GetModuleFileNameW(nullptr, executable, MAX_PATH), 0u);
    std::u16string name = executable;
    name.erase(0, name.find_last_of(u"\\/") + 1);
    const std::string source = AnsiText(name);

    CCmpLog log(u"verbose.log", nullptr);
    log.SetVerbose(1);
    ASSERT_EQ(log.Open(), 0u);
    log.WriteSessionHeader();
    log.WriteSessionEnd(3);
    log.Close();

    // Both banners use a 75-character rule. The main header starts with "Log Session Start...",
    // while the verbose header adds a Stub Version line and its own start text. Both files get the
    // same end banner with the return code.
    const std::string rule(75, '=');
    const std::string end = "\r\n\r\nLog Session End. [14:07:09]\r\nReturn Code (3)\r\n" + rule + "\r\n\r\n";
    EXPECT_EQ(readFile(kMainLog), rule + "\r\nSource:          " + source +
                                      "\r\nVersion:         \r\nLog Date:        3/5/2026 14:07:09\r\n\r\n"
                                      "Log Session Start...\r\n\r\n" + end);
    EXPECT_EQ(readFile(kVerboseLog), rule + "\r\nSource:          " + source +
                                         "\r\nVersion:         \r\nStub Version:    \r\n"
                                         "Log Date:        3/5/2026 14:07:09\r\n\r\n"
                                         "Verbose Log Session Start ...\r\n\r\n" + end);
}

TEST_F(ComponentLog, BannersSkipTheVerboseLogOutsideVerboseMode)
{
    // Outside verbose mode the banners reach only the main log, and no verbose file appears.
    CCmpLog log(u"verbose.log", nullptr);
    ASSERT_EQ(log.Open(), 0u);
    log.WriteSessionHeader();
    log.WriteSessionEnd(0);
    log.Close();
    EXPECT_FALSE(exists(kVerboseLog));
    EXPECT_NE(readFile(kMainLog).find("Log Session Start...\r\n"), std::string::npos);
}

TEST_F(ComponentLog, MoveOntoANewNameRenamesTheVerboseLog)
{
    // The move carries the open verbose file to the new name and folder, keeping what was written
    // before. Later Log calls land in the moved file, and the old path no longer exists.
    CCmpLog log(u"verbose.log", nullptr);
    log.SetVerbose(1);
    ASSERT_EQ(log.Open(), 0u);
    log.Log(2, 0, nullptr, 0, "before|");
    CreateDirectoryW(u"C:\\other", nullptr);
    log.MoveVerboseLog(u"moved.log", u"C:\\other\\");
    EXPECT_EQ(std::u16string(log.GetVerboseLogName()), u"moved.log");
    EXPECT_EQ(std::u16string(log.GetVerboseLogDirectory()), u"C:\\other\\");
    log.Log(2, 0, nullptr, 0, "after");
    log.Close();
    EXPECT_FALSE(exists(kVerboseLog));
    EXPECT_EQ(readFile(u"C:\\other\\moved.log"), "before|after");
}

TEST_F(ComponentLog, MoveOntoAnExistingFileAppendsAndDeletesTheOldOne)
{
    // The target file is prepared first, so the move finds it already present. The expected
    // "host|mine|later" shows the verbose text appended after the target's own, with later lines
    // following.
    CreateDirectoryW(u"C:\\ridurerad", nullptr);
    CreateDirectoryW(kLogFolder, nullptr);
    writeFile(u"C:\\ridurerad\\log\\host.log", "host|");
    CCmpLog log(u"verbose.log", nullptr);
    log.SetVerbose(1);
    ASSERT_EQ(log.Open(), 0u);
    log.Log(2, 0, nullptr, 0, "mine|");
    log.MoveVerboseLog(u"host.log", kLogFolder);
    // The entry keeps its name; its file is now the target.
    EXPECT_EQ(std::u16string(log.GetVerboseLogName()), u"verbose.log");
    log.Log(2, 0, nullptr, 0, "later");
    log.Close();
    EXPECT_FALSE(exists(kVerboseLog));
    EXPECT_EQ(readFile(u"C:\\ridurerad\\log\\host.log"), "host|mine|later");
}

TEST_F(ComponentLog, MovesThatChangeNothing)
{
    // An empty name, a null name, and the verbose log's own name and folder are all ignored. The
    // file stays verbose.log and host.log keeps only its own text.
    CreateDirectoryW(u"C:\\ridurerad", nullptr);
    CreateDirectoryW(kLogFolder, nullptr);
    writeFile(u"C:\\ridurerad\\log\\host.log", "host|");
    CCmpLog log(u"verbose.log", nullptr);
    log.SetVerbose(1);
    ASSERT_EQ(log.Open(), 0u);
    log.MoveVerboseLog(u"", kLogFolder);
    log.MoveVerboseLog(nullptr, kLogFolder);
    log.MoveVerboseLog(u"verbose.log", kLogFolder);
    // An empty verbose log is not moved onto an existing file.
    log.MoveVerboseLog(u"host.log", kLogFolder);
    log.Log(2, 0, nullptr, 0, "still here");
    log.Close();
    EXPECT_EQ(readFile(kVerboseLog), "still here");
    EXPECT_EQ(readFile(u"C:\\ridurerad\\log\\host.log"), "host|");
}

// The fields the host's object is read by, at their fixed offsets.
TEST_F(ComponentLog, SharedLayoutHoldsTheEntriesContiguously)
{
    // The object's raw bytes at offsets 24, 32 and 40 are read as the begin, end and capacity
    // pointers of the entries, and the 4 bytes at 64 as the verbose flag. Entry 0 is the main log
    // and entry 1 the verbose log, whose strings are the very pointers the getters return.
    CCmpLog log(u"verbose.log", u"C:\\v\\");
    log.SetVerbose(1);
    const auto* bytes = reinterpret_cast<const unsigned char*>(&log);
    CCmpLog::LogFileEntry* first = nullptr;
    CCmpLog::LogFileEntry* used = nullptr;
    CCmpLog::LogFileEntry* reserved = nullptr;
    std::memcpy(&first, bytes + 24, 8);
    std::memcpy(&used, bytes + 32, 8);
    std::memcpy(&reserved, bytes + 40, 8);
    ASSERT_EQ(used - first, 2);
    EXPECT_GE(reserved - first, 2);
    EXPECT_EQ(std::u16string(first[0].fileName), u"brlsetup.log");
    EXPECT_EQ(first[1].directory, log.GetVerboseLogDirectory());
    EXPECT_EQ(first[1].fileName, log.GetVerboseLogName());
    DWORD verbose = 0;
    std::memcpy(&verbose, bytes + 64, 4);
    EXPECT_EQ(verbose, 1u);
    // The verbose entry's opened field goes to 1 on Open and back to 0 on Close, read through the
    // same pointer.
    ASSERT_EQ(log.Open(), 0u);
    EXPECT_EQ(first[1].opened, 1u);
    log.Close();
    EXPECT_EQ(first[1].opened, 0u);
}

// The virtual operations keep their order: the destructor, then Open, Close,
// WriteSessionHeader, Log, WriteSessionEnd and SetVerbose. (A pointer to a
// virtual member holds one more than its slot's byte offset in this ABI,
// where a virtual destructor takes two slots.)
TEST_F(ComponentLog, VirtualOperationsKeepTheirSlotOrder)
{
    // The lambda copies the member pointer's two words and turns the first into a slot number.
    // With 8-byte pointers, Open at slot 2 holds 17, and (17 - 1) / 8 gives 2. The static_assert
    // rejects a build whose member pointers are not two words.
    const auto slot = [](auto member) {
        ptrdiff_t representation[2] = {};
        static_assert(sizeof member == sizeof representation);
        std::memcpy(representation, &member, sizeof representation);
        return (representation[0] - 1) / static_cast<ptrdiff_t>(sizeof(void*));
    };
    EXPECT_EQ(slot(&CCmpLog::Open), 2);
    EXPECT_EQ(slot(&CCmpLog::Close), 3);
    EXPECT_EQ(slot(&CCmpLog::WriteSessionHeader), 4);
    EXPECT_EQ(slot(&CCmpLog::Log), 5);
    EXPECT_EQ(slot(&CCmpLog::WriteSessionEnd), 6);
    EXPECT_EQ(slot(&CCmpLog::SetVerbose), 7);
}

} // namespace
