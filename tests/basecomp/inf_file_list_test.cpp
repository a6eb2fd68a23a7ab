// The CopyFiles, DelFiles and RenFiles lines of an INF: destination
// directories, directory identifiers, files in use scheduled for the restart.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "inf_fixture.h"
#include "platform/delayed_moves.h"
#include "platform/delayed_moves_testing.h"
#include "platform/environment.h"

namespace {

using basecomptest::fileExists;
using basecomptest::narrow;
using basecomptest::TestInf;
using installertest::readFile;
using installertest::writeFile;

// Adds nothing to InfMachine; the separate name only groups these tests.
class InfFileList : public basecomptest::InfMachine {};

// Holds a file open without sharing, as a running driver or program would.
class OpenFile {
public:
    // Share mode 0 makes every other open of the path fail while this object lives, which is how
    // these tests present a file as in use.
    explicit OpenFile(const std::u16string& path)
        : handle_(CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr))
    {
    }
    // Closes even when the open failed and the handle holds INVALID_HANDLE_VALUE.
    ~OpenFile() { CloseHandle(handle_); }
    bool open() const { return handle_ != INVALID_HANDLE_VALUE; }

private:
    HANDLE handle_;
};

TEST_F(InfFileList, CopiesEachListToItsDirectoryCreatingMissingLevels)
{
    // The comma splits CopyFiles into two lists and the text after ";" is dropped; id 12 puts
    // Drivers below system32\drivers, id 24 with its quoted subpath puts Tools three missing
    // levels below the system drive, and the tool line names the target before the source.
    writeInf("[Install]\r\nCopyFiles=Drivers, Tools ; two lists\r\n"
             "[DestinationDirs]\r\nDrivers=12\r\nTools=24,\"Kestrum\\bin\\deep\"\r\n"
             "[Drivers]\r\nkdrv.sys\r\n[Tools]\r\ntool.exe,tool_src.exe\r\n");
    writeFile(u"C:\\Package\\kdrv.sys", "driver");
    writeFile(u"C:\\Package\\tool_src.exe", "tool");
    // Id 24 resolves from SystemDrive, as the identifier table below shows with "C:".
    SetEnvironmentVariableW(u"SystemDrive", u"C:");
    TestInf inf(u"C:\\Package\\pkg.inf");
    ASSERT_EQ(inf.IsOpen(), 1);
    EXPECT_EQ(inf.CopyFiles(u"Install"), 1);
    EXPECT_EQ(readFile(u"C:\\Windows\\system32\\drivers\\kdrv.sys"), "driver");
    EXPECT_EQ(readFile(u"C:\\Kestrum\\bin\\deep\\tool.exe"), "tool");
    EXPECT_FALSE(inf.RebootNeeded());
    // Nothing was in use, so no restart is asked for and no move is scheduled.
    EXPECT_TRUE(plat::test::pendingMoves().empty());
}

TEST_F(InfFileList, DestinationDirectoryByKeyCaseOrDefaultOrSingleLine)
{
    // Rows: a single line serves any list name; an exact key wins over DefaultDestDir; keys match
    // case-sensitively, so "FILES" falls to the default or, without one, to no directory; a key
    // with an empty value is passed over and the other line's directory is returned.
    struct Case {
        const char* dirs;
        const char* expected;  // directory of the list "Files", "" none
    } cases[] = {
        {"Anything=\"C:\\One\"\r\n", "C:\\One"},
        {"Files=\"C:\\Exact\"\r\nDefaultDestDir=\"C:\\Default\"\r\n", "C:\\Exact"},
        {"FILES=\"C:\\Upper\"\r\nDefaultDestDir=\"C:\\Default\"\r\n", "C:\\Default"},
        {"FILES=\"C:\\Upper\"\r\nOther=\"C:\\Other\"\r\n", ""},
        {"Files=\r\nOther=\"C:\\Other\"\r\n", "C:\\Other"},
    };
    for (const Case& c : cases) {
        writeInf(std::string("[DestinationDirs]\r\n") + c.dirs);
        TestInf inf(u"C:\\Package\\pkg.inf");
        ASSERT_EQ(inf.ReadDestinationDirs(), 1) << c.dirs;
        CStr directory;
        // 1 exactly when a directory is expected, 0 otherwise.
        EXPECT_EQ(inf.GetDestinationDir(u"Files", &directory), *c.expected != '\0' ? 1 : 0) << c.dirs;
        EXPECT_EQ(narrow(directory), c.expected) << c.dirs;
    }
    writeInf("[Other]\r\nx=1\r\n");
    // Without a [DestinationDirs] section there is nothing to read, so the call returns 0.
    EXPECT_EQ(TestInf(u"C:\\Package\\pkg.inf").ReadDestinationDirs(), 0);
}

TEST_F(InfFileList, DirectoryIdentifiersFromTheEnvironment)
{
    SetEnvironmentVariableW(u"SystemRoot", u"C:\\Win");
    SetEnvironmentVariableW(u"SystemDrive", u"C:");
    SetEnvironmentVariableW(u"ALLUSERSPROFILE", u"C:\\All");
    // ProgramFiles is removed so no host value can enter the expected paths.
    SetEnvironmentVariableW(u"ProgramFiles", nullptr);
    struct Case {
        int id;
        const char* path;
    } cases[] = {
        {10, "C:\\Win"},
        {11, "C:\\Win\\system32"},
        {12, "C:\\Win\\system32\\drivers"},
        {13, ""},
        {17, "C:\\Win\\inf"},
        {18, "C:\\Win\\help"},
        {20, "C:\\Win\\fonts"},
        {24, "C:"},
        {50, "C:\\Win\\system"},
        {16406, "C:\\All"},
        {16407, "C:\\All\\Start Menu\\Programs"},
        {16408, "C:\\All\\Start Menu\\Programs\\Startup"},
        {16409, "C:\\All\\Desktop"},
        {16415, "C:\\All\\Favorites"},
        {16419, "C:\\All\\Application Data"},
        {16422, ""},
        {16427, "\\Common"},
    };
    writeInf("");
    TestInf inf(u"C:\\Package\\pkg.inf");
    for (const Case& c : cases) {
        // Preset to "stale" so the empty rows prove the path is overwritten; every id, even 13
        // with its empty path, returns 1.
        CStr path = u"stale";
        EXPECT_EQ(inf.GetDirIdPath(c.id, &path), 1);
        EXPECT_EQ(narrow(path), c.path) << c.id;
    }
}

TEST_F(InfFileList, NoOverwriteFlagKeepsAnExistingTarget)
{
    // 16 and 0x10 are the same value written two ways and both keep the existing target, as does
    // 0x10000; 0 or an empty fourth field lets the copy overwrite.
    struct Case {
        const char* flag;
        const char* expected;
    } cases[] = {{"16", "old"}, {"0x10000", "old"}, {"0", "new"}, {"", "new"}, {"0x10", "old"}};
    for (const Case& c : cases) {
        // The fields are the target name, an empty source, an empty third field and the flag.
        writeInf(std::string("[DestinationDirs]\r\nFiles=\"C:\\Target\"\r\n[Files]\r\na.dll,,,") + c.flag + "\r\n");
        // Both files are rewritten every round so each case starts with "old" at the target.
        writeFile(u"C:\\Package\\a.dll", "new");
        writeFile(u"C:\\Target\\a.dll", "old");
        TestInf inf(u"C:\\Package\\pkg.inf");
        ASSERT_EQ(inf.ReadDestinationDirs(), 1);
        EXPECT_EQ(inf.CopyFileList(u"Files"), 1) << c.flag;
        EXPECT_EQ(readFile(u"C:\\Target\\a.dll"), c.expected) << c.flag;
    }
}

TEST_F(InfFileList, TargetInUseIsCopiedBesideTheSourceAndMovedAtRestart)
{
    writeInf("[Install]\r\nCopyFiles=Files\r\n[DestinationDirs]\r\nFiles=\"C:\\Target\"\r\n[Files]\r\nk.sys\r\n");
    writeFile(u"C:\\Package\\k.sys", "new");
    writeFile(u"C:\\Target\\k.sys", "old");
    {
        // The enclosing scope closes the running file and the INF before the pending moves are
        // read and performed.
        OpenFile running(u"C:\\Target\\k.sys");
        ASSERT_TRUE(running.open());
        TestInf inf(u"C:\\Package\\pkg.inf");
        EXPECT_EQ(inf.CopyFiles(u"Install"), 1);
        EXPECT_TRUE(inf.RebootNeeded());
    }
    EXPECT_EQ(readFile(u"C:\\Target\\k.sys"), "old");
    const auto moves = plat::test::pendingMoves();
    ASSERT_EQ(moves.size(), 1u);
    EXPECT_EQ(narrow(moves[0].target), "C:\\Target\\k.sys");
    // Only the folder, the first letter and the extension of the copy beside the source are fixed;
    // "C:\Package\k" is 12 characters.
    EXPECT_EQ(narrow(moves[0].source.substr(0, 12)), "C:\\Package\\k");
    EXPECT_EQ(narrow(moves[0].source.substr(moves[0].source.size() - 4)), ".sys");
    EXPECT_EQ(readFile(moves[0].source), "new");
    // The scheduled move overwrites the existing target rather than failing on it.
    EXPECT_TRUE(moves[0].replace);
    // Performs the scheduled moves as a restart would, which is when the new bytes reach the
    // target.
    plat::test::restartFiles();
    EXPECT_EQ(readFile(u"C:\\Target\\k.sys"), "new");
}

TEST_F(InfFileList, CopyFailsOnAMissingSourceOrListWithoutDirectory)
{
    writeInf("[DestinationDirs]\r\nFiles=\"C:\\Target\"\r\nOther=\"C:\\Other\"\r\n[Files]\r\nmissing.sys\r\n"
             "[Nodir]\r\nx.sys\r\n[Empty]\r\n"
             "[Install]\r\nCopyFiles=@single.sys\r\nCopyFiles=Empty\r\nDelFiles=@gone.sys\r\n");
    TestInf inf(u"C:\\Package\\pkg.inf");
    ASSERT_EQ(inf.ReadDestinationDirs(), 1);
    // Its one source file is missing from the package.
    EXPECT_EQ(inf.CopyFileList(u"Files"), 0);
    // Nodir has no line, and with two lines and no DefaultDestDir there is no single-line fallback
    // either.
    EXPECT_EQ(inf.CopyFileList(u"Nodir"), 0);
    // A field naming no section copies nothing and succeeds; deleting needs a
    // directory for it first.
    EXPECT_EQ(inf.CopyFiles(u"Install"), 1);
    EXPECT_EQ(inf.DeleteFiles(u"Install"), 0);
}

TEST_F(InfFileList, DeletesNowAtRestartOrWhenInUse)
{
    // now.dll goes at once; the flag 1 defers later.dll; missing.dll and nodir\x.dll are passed
    // over without failing the call; the leading backslash of busy.dll still resolves under the
    // default directory.
    writeInf("[Install]\r\nDelFiles=Old\r\n[DestinationDirs]\r\nDefaultDestDir=\"C:\\Target\"\r\nX=\"C:\\X\"\r\n"
             "[Old]\r\nnow.dll\r\nlater.dll,,,1\r\nmissing.dll\r\n\\busy.dll\r\nnodir\\x.dll\r\n");
    writeFile(u"C:\\Target\\now.dll", "x");
    writeFile(u"C:\\Target\\later.dll", "x");
    writeFile(u"C:\\Target\\busy.dll", "x");
    OpenFile running(u"C:\\Target\\busy.dll");
    ASSERT_TRUE(running.open());
    TestInf inf(u"C:\\Package\\pkg.inf");
    EXPECT_EQ(inf.DeleteFiles(u"Install"), 1);
    EXPECT_FALSE(fileExists(u"C:\\Target\\now.dll"));
    EXPECT_TRUE(fileExists(u"C:\\Target\\later.dll"));
    EXPECT_TRUE(inf.RebootNeeded());
    std::vector<std::string> scheduled;
    for (const auto& move : plat::test::pendingMoves()) {
        // An empty target marks a delete at restart rather than a move.
        EXPECT_TRUE(move.target.empty());
        scheduled.push_back(narrow(move.source));
    }
    // Scheduled in line order: the deferred file first, then the one in use.
    EXPECT_EQ(scheduled, (std::vector<std::string>{"C:\\Target\\later.dll", "C:\\Target\\busy.dll"}));
}

TEST_F(InfFileList, RenamesNeedExactlyTwoFields)
{
    // A rename line holds only the new and the old name; one field or a third field both fail the
    // call.
    struct Case {
        const char* line;
        int result;
    } cases[] = {{"new.dll,old.dll", 1}, {"new.dll", 0}, {"new.dll,old.dll,extra", 0}};
    for (const Case& c : cases) {
        writeInf(std::string("[Install]\r\nRenFiles=Names\r\n[DestinationDirs]\r\nNames=\"C:\\Target\"\r\n[Names]\r\n") +
                 c.line + "\r\n");
        // Removed each round so a file left by the passing row cannot satisfy a later one.
        DeleteFileW(u"C:\\Target\\new.dll");
        writeFile(u"C:\\Target\\old.dll", "x");
        TestInf inf(u"C:\\Package\\pkg.inf");
        EXPECT_EQ(inf.RenameFiles(u"Install"), c.result) << c.line;
        EXPECT_EQ(fileExists(u"C:\\Target\\new.dll"), c.result == 1) << c.line;
    }
}

TEST_F(InfFileList, RenameOfAFileInUseWaitsForTheRestart)
{
    // The directory ends in a backslash, yet the paths below get exactly one separator.
    writeInf("[DestinationDirs]\r\nNames=\"C:\\Target\\\"\r\n[Names]\r\nnew.dll,old.dll\r\n");
    writeFile(u"C:\\Target\\old.dll", "x");
    OpenFile running(u"C:\\Target\\old.dll");
    TestInf inf(u"C:\\Package\\pkg.inf");
    ASSERT_EQ(inf.ReadDestinationDirs(), 1);
    // The old file is open without sharing, so the rename is only scheduled and returns 1.
    EXPECT_EQ(inf.RenameFileList(u"Names"), 1);
    EXPECT_TRUE(inf.RebootNeeded());
    const auto moves = plat::test::pendingMoves();
    ASSERT_EQ(moves.size(), 1u);
    EXPECT_EQ(narrow(moves[0].source), "C:\\Target\\old.dll");
    EXPECT_EQ(narrow(moves[0].target), "C:\\Target\\new.dll");
}

TEST_F(InfFileList, DirectoryTreeCreatesEveryMissingLevel)
{
    writeInf("");
    TestInf inf(u"C:\\Package\\pkg.inf");
    // A trailing backslash is accepted, and calling again on a tree that exists still returns 1.
    EXPECT_EQ(inf.CreateDirectoryTree(u"C:\\a\\b\\c\\"), 1);
    EXPECT_TRUE(fileExists(u"C:\\a\\b\\c"));
    EXPECT_EQ(inf.CreateDirectoryTree(u"C:\\a\\b"), 1);
    // Creates the folders above the file name in the path.
    EXPECT_EQ(inf.CreateFileDirectory(u"C:\\d\\e\\file.txt"), 1);
    EXPECT_TRUE(fileExists(u"C:\\d\\e"));
    // A drive the machine does not have ends the climb instead of looping.
    EXPECT_EQ(inf.CreateDirectoryTree(u"Q:\\a\\b\\"), 0);
}

} // namespace
