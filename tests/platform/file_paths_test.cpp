// Windows paths on the simulated machine's drive folders.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/error.h"
#include "platform/file.h"
#include "platform/sync.h"
#include "platform/testing.h"

namespace {

// The fixture resets the machine around each test, so folders and files start fresh; the helpers
// go only through the simulated Windows calls.
class FilePaths : public ::testing::Test {
protected:
    void SetUp() override { plat::test::resetMachine(); }
    void TearDown() override { plat::test::resetMachine(); }

    // ASSERT_NE in a void helper returns from the helper only, so a test whose open failed goes on
    // and fails at its later checks.
    static void write(const char16_t* path, const char* text) {
        FILE* f = _wfopen(path, u"w");
        ASSERT_NE(f, nullptr);
        std::fputs(text, f);
        std::fclose(f);
    }
    // Reads up to 255 bytes in binary mode; an unopenable file gives "<missing>", so a missing
    // file and an empty one can be told apart.
    static std::string read(const char16_t* path) {
        FILE* f = _wfopen(path, u"rb");
        if (f == nullptr) {
            return "<missing>";
        }
        char buffer[256] = {};
        const size_t n = std::fread(buffer, 1, sizeof buffer - 1, f);
        std::fclose(f);
        return std::string(buffer, n);
    }
    // Collects names in the order FindFirstFileW and FindNextFileW give them; if the pattern
    // matches nothing, the list is empty.
    static std::vector<std::u16string> list(const char16_t* pattern) {
        std::vector<std::u16string> names;
        WIN32_FIND_DATAW data;
        HANDLE find = FindFirstFileW(pattern, &data);
        if (find == INVALID_HANDLE_VALUE) {
            return names;
        }
        do {
            names.emplace_back(data.cFileName);
        } while (FindNextFileW(find, &data));
        // The loop ends when FindNextFileW fails, and that failure must be the end of the listing,
        // not some other error.
        EXPECT_EQ(GetLastError(), ERROR_NO_MORE_FILES);
        FindClose(find);
        return names;
    }
};

TEST_F(FilePaths, ComponentsMatchIgnoringCaseAndCreatedNamesKeepTheirCase) {
    ASSERT_TRUE(CreateDirectoryW(u"C:\\ridurerad", nullptr));
    // Mixed case and forward slashes still reach the folder made above, so Log is created inside
    // it.
    ASSERT_TRUE(CreateDirectoryW(u"c:/RIDURERAD/Log", nullptr));
    write(u"C:\\RiduRerad\\LOG\\BrlSetup.log", "one");
    EXPECT_EQ(read(u"c:\\ridurerad\\log\\brlsetup.LOG"), "one");
    // Writing through another case replaces the same file.
    write(u"C:\\RIDURERAD\\log\\BRLSETUP.LOG", "two");
    // Only one entry exists, and it keeps the spelling of its first creation, BrlSetup.log, even
    // after the upper-case write.
    EXPECT_EQ(list(u"C:\\ridurerad\\log\\*"), (std::vector<std::u16string>{u".", u"..", u"BrlSetup.log"}));
    EXPECT_EQ(read(u"C:\\ridurerad\\log\\brlsetup.log"), "two");
    // Each component is matched ignoring case, and the host path uses the stored spellings:
    // ridurerad, Log, BrlSetup.log.
    const std::string host = plat::toHostPath(u"c:\\RIDURERAD\\LOG\\brlsetup.log");
    EXPECT_TRUE(host.ends_with("/ridurerad/Log/BrlSetup.log")) << host;
    // Mapping back gives an upper-case drive letter and the stored spellings.
    EXPECT_EQ(plat::toWindowsPath(host), u"C:\\ridurerad\\Log\\BrlSetup.log");
    EXPECT_EQ(GetFileAttributesW(u"C:\\RIDURERAD"), FILE_ATTRIBUTE_DIRECTORY);
    // Creating an existing folder through another case fails with ERROR_ALREADY_EXISTS.
    EXPECT_EQ(CreateDirectoryW(u"C:\\RIDURERAD", nullptr), FALSE);
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
}

TEST_F(FilePaths, ListingGivesDotsThenEntriesSortedByUpperCasedName) {
    ASSERT_TRUE(CreateDirectoryW(u"C:\\pkg", nullptr));
    for (const char16_t* name : {u"C:\\pkg\\b.xml", u"C:\\pkg\\_z.bin", u"C:\\pkg\\A.XML", u"C:\\pkg\\a2.txt"}) {
        write(name, "x");
    }
    ASSERT_TRUE(CreateDirectoryW(u"C:\\pkg\\C", nullptr));
    // Names are compared upper-cased, so "A.XML" comes before "A2.TXT" because '.' (0x2E) is below
    // '2' (0x32), and "_Z.BIN" comes last because '_' (0x5F) is above the upper-case letters.
    EXPECT_EQ(list(u"C:\\pkg\\*"),
              (std::vector<std::u16string>{u".", u"..", u"A.XML", u"a2.txt", u"b.xml", u"C", u"_z.bin"}));
    // Wildcards ignore case too: "*.xml" finds both "A.XML" and "b.xml".
    EXPECT_EQ(list(u"C:\\PKG\\*.xml"), (std::vector<std::u16string>{u"A.XML", u"b.xml"}));
    // '?' stands for exactly one character, so only "a2.txt" has one character before "2.".
    EXPECT_EQ(list(u"C:\\pkg\\?2.*"), (std::vector<std::u16string>{u"a2.txt"}));
    WIN32_FIND_DATAW data;
    // No match in an existing folder gives ERROR_FILE_NOT_FOUND; a missing folder gives
    // ERROR_PATH_NOT_FOUND.
    EXPECT_EQ(FindFirstFileW(u"C:\\pkg\\*.none", &data), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(FindFirstFileW(u"C:\\missing\\*", &data), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
}

TEST_F(FilePaths, PathsThatLeaveTheDrivesAreNotFound) {
    struct Case {
        const char16_t* path;
        DWORD error;
    };
    // Each path climbs above a drive root, names a drive the machine lacks, uses a device,
    // long-path or network prefix, is empty, or holds a colon after the drive.
    const Case cases[] = {
        {u"C:\\..\\etc\\passwd", ERROR_PATH_NOT_FOUND},
        {u"C:\\Windows\\..\\..\\x", ERROR_PATH_NOT_FOUND},
        {u"..\\..\\x", ERROR_PATH_NOT_FOUND},
        {u"D:\\x", ERROR_PATH_NOT_FOUND},
        {u"\\\\.\\PhysicalDrive0", ERROR_PATH_NOT_FOUND},
        {u"\\\\?\\C:\\Windows", ERROR_PATH_NOT_FOUND},
        {u"\\\\server\\share\\x", ERROR_PATH_NOT_FOUND},
        {u"", ERROR_PATH_NOT_FOUND},
        {u"C:\\a:b", ERROR_INVALID_NAME},
    };
    for (const Case& c : cases) {
        // The trace text cuts each char16_t down to a char, which is enough for these ASCII paths.
        SCOPED_TRACE(std::string(c.path, c.path + std::char_traits<char16_t>::length(c.path)));
        // Clearing the last error first makes sure the checked code comes from this toHostPath
        // call.
        SetLastError(0);
        EXPECT_EQ(plat::toHostPath(c.path), "");
        EXPECT_EQ(GetLastError(), c.error);
        EXPECT_EQ(_wfopen(c.path, u"w"), nullptr);
    }
    // Going up and down again inside the drive is fine.
    EXPECT_NE(plat::toHostPath(u"C:\\Windows\\..\\Windows\\.\\Temp"), "");
    // A host path outside the drive folders maps to an empty Windows path.
    EXPECT_EQ(plat::toWindowsPath("/"), u"");
    // A "\\.\" name is an object of the machine, not a file.
    EXPECT_EQ(CreateFileW(u"\\\\.\\PhysicalDrive0", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr),
              INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

TEST_F(FilePaths, RelativePathsFollowTheCurrentDirectory) {
    ASSERT_TRUE(CreateDirectoryW(u"C:\\Package", nullptr));
    ASSERT_TRUE(SetCurrentDirectoryW(u"c:\\PACKAGE"));
    WCHAR buffer[MAX_PATH];
    // 10 is the length of "C:\Package" in its stored case, not in the "c:\PACKAGE" spelling passed
    // in.
    EXPECT_EQ(GetCurrentDirectoryW(MAX_PATH, buffer), 10u);
    EXPECT_EQ(std::u16string(buffer), u"C:\\Package");
    // The 10 characters plus the zero make 11.
    EXPECT_EQ(GetCurrentDirectoryW(5, buffer), 11u);  // too small: the size needed
    // ".\" resolves against the current directory, so the file lands in C:\Package.
    write(u".\\TASK.xml", "<task/>");
    EXPECT_EQ(read(u"C:\\Package\\task.xml"), "<task/>");
    // A path that begins with a backslash is rooted on the current directory's drive.
    EXPECT_EQ(read(u"\\package\\Task.XML"), "<task/>");
    LPWSTR filePart = nullptr;
    // "sub" was never created; "sub\.." is folded as text, giving "C:\Package\TASK.xml" of 19
    // characters, and filePart points at its last component.
    EXPECT_EQ(GetFullPathNameW(u"sub\\..\\TASK.xml", MAX_PATH, buffer, &filePart), 19u);
    EXPECT_EQ(std::u16string(buffer), u"C:\\Package\\TASK.xml");
    EXPECT_EQ(std::u16string(filePart), u"TASK.xml");
    // A file cannot become the current directory; for the missing folder the error is
    // ERROR_FILE_NOT_FOUND.
    EXPECT_FALSE(SetCurrentDirectoryW(u"C:\\Package\\TASK.xml"));
    EXPECT_FALSE(SetCurrentDirectoryW(u"C:\\Nowhere"));
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    // The 8-bit form points its file part into its own text, where a
    // character outside the code page takes one place, not two.
    ASSERT_TRUE(CreateDirectoryW(u"C:\\Package\\\U0001F600", nullptr));
    ASSERT_TRUE(SetCurrentDirectoryW(u"C:\\Package\\\U0001F600"));
    char narrow[MAX_PATH];
    LPSTR narrowPart = nullptr;
    // "C:\Package\" is 11 characters, the '?' standing for U+1F600 makes 12, and "\task.xml" makes
    // 21.
    EXPECT_EQ(GetFullPathNameA("task.xml", MAX_PATH, narrow, &narrowPart), 21u);
    EXPECT_STREQ(narrow, "C:\\Package\\?\\task.xml");
    ASSERT_NE(narrowPart, nullptr);
    EXPECT_STREQ(narrowPart, "task.xml");
}

TEST_F(FilePaths, HandlesReadWriteSeekAndReportWindowsErrors) {
    HANDLE f = CreateFileW(u"C:\\data.bin", GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    ASSERT_NE(f, INVALID_HANDLE_VALUE);
    DWORD n = 0;
    EXPECT_TRUE(WriteFile(f, "abcdef", 6, &n, nullptr));
    EXPECT_EQ(n, 6u);
    EXPECT_EQ(GetFileSize(f, nullptr), 6u);
    // The call returns the new position, so the next 8-byte read gets only the 4 bytes left,
    // "cdef".
    EXPECT_EQ(SetFilePointer(f, 2, nullptr, FILE_BEGIN), 2u);
    char buffer[8] = {};
    EXPECT_TRUE(ReadFile(f, buffer, 8, &n, nullptr));
    EXPECT_EQ(std::string(buffer, n), "cdef");
    EXPECT_TRUE(ReadFile(f, buffer, 8, &n, nullptr));  // end of file: success, nothing read
    EXPECT_EQ(n, 0u);
    // Moving before the start fails with INVALID_SET_FILE_POINTER.
    EXPECT_EQ(SetFilePointer(f, -1, nullptr, FILE_BEGIN), INVALID_SET_FILE_POINTER);
    EXPECT_TRUE(CloseHandle(f));
    // f still holds the closed handle's value, and a read through it is refused with
    // ERROR_INVALID_HANDLE.
    EXPECT_FALSE(ReadFile(f, buffer, 1, &n, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);

    struct Case {
        const char16_t* path;
        DWORD disposition;
        DWORD error;
    };
    // The failing opens are: an existing name in another case with CREATE_NEW, a missing file, a
    // missing parent folder (even when creating), and a folder opened as a file.
    const Case cases[] = {
        {u"C:\\DATA.BIN", CREATE_NEW, ERROR_FILE_EXISTS},
        {u"C:\\none.bin", OPEN_EXISTING, ERROR_FILE_NOT_FOUND},
        {u"C:\\nodir\\none.bin", OPEN_EXISTING, ERROR_PATH_NOT_FOUND},
        {u"C:\\nodir\\none.bin", CREATE_ALWAYS, ERROR_PATH_NOT_FOUND},
        {u"C:\\Windows", OPEN_EXISTING, ERROR_ACCESS_DENIED},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CreateFileW(c.path, GENERIC_READ, 0, nullptr, c.disposition, 0, nullptr), INVALID_HANDLE_VALUE);
        EXPECT_EQ(GetLastError(), c.error);
    }
    // OPEN_ALWAYS opens the existing file but still sets ERROR_ALREADY_EXISTS, which is how a
    // caller tells an open from a create.
    f = CreateFileW(u"C:\\Data.bin", GENERIC_READ, 0, nullptr, OPEN_ALWAYS, 0, nullptr);
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    CloseHandle(f);

    // TRUE forbids overwriting, so the second copy to "copy.BIN", the same name ignoring case,
    // fails with ERROR_FILE_EXISTS.
    EXPECT_TRUE(CopyFileW(u"c:\\data.bin", u"C:\\Copy.bin", TRUE));
    EXPECT_FALSE(CopyFileW(u"c:\\data.bin", u"C:\\copy.BIN", TRUE));
    EXPECT_EQ(GetLastError(), ERROR_FILE_EXISTS);
    EXPECT_TRUE(MoveFileW(u"C:\\copy.bin", u"C:\\Moved.bin"));
    EXPECT_EQ(read(u"C:\\moved.bin"), "abcdef");
    EXPECT_TRUE(DeleteFileW(u"C:\\MOVED.BIN"));
    EXPECT_EQ(GetFileAttributesW(u"C:\\moved.bin"), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    // Mode 6 asks for read and write access; mode 0 asks only whether the file exists.
    EXPECT_EQ(_waccess(u"C:\\data.bin", 6), 0);
    EXPECT_EQ(_waccess(u"C:\\gone.bin", 0), -1);
    EXPECT_EQ(_wfopen(u"C:\\Windows", u"r"), nullptr);  // a folder is not a stream
}

TEST_F(FilePaths, SystemFoldersComeFromTheMachine) {
    WCHAR buffer[MAX_PATH];
    // These folders and the length 10 come from the machine, not the host.
    EXPECT_EQ(GetWindowsDirectoryW(buffer, MAX_PATH), 10u);
    EXPECT_EQ(std::u16string(buffer), u"C:\\Windows");
    GetSystemDirectoryW(buffer, MAX_PATH);
    EXPECT_EQ(std::u16string(buffer), u"C:\\Windows\\System32");
    GetTempPathW(MAX_PATH, buffer);
    // Unlike the other two folders, the temp path ends with a backslash.
    EXPECT_EQ(std::u16string(buffer), u"C:\\Windows\\Temp\\");
    EXPECT_EQ(GetFileAttributesW(buffer), FILE_ATTRIBUTE_DIRECTORY);
    // plat::fopen takes a narrow Windows path and matches case the way the wide calls do.
    FILE* f = plat::fopen("c:\\windows\\temp\\narrow.txt", "w");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    // A newly written file reports FILE_ATTRIBUTE_ARCHIVE, where a folder reports
    // FILE_ATTRIBUTE_DIRECTORY.
    EXPECT_EQ(GetFileAttributesA("C:\\WINDOWS\\TEMP\\NARROW.TXT"), FILE_ATTRIBUTE_ARCHIVE);
}

// Cuts each code unit down to a char; it serves only as trace text for the ASCII-range paths
// below.
std::string narrow(const std::u16string& text) { return std::string(text.begin(), text.end()); }

TEST_F(FilePaths, NamesFollowWindowsRules) {
    // Trailing dots and spaces of the last element are dropped.
    HANDLE f = CreateFileW(u"C:\\Report. . ", GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    ASSERT_NE(f, INVALID_HANDLE_VALUE);
    CloseHandle(f);
    // "Report. . " is stored as "Report", and "report..." reaches the same empty file because its
    // trailing dots are dropped too.
    EXPECT_EQ(list(u"C:\\R*"), (std::vector<std::u16string>{u"Report"}));
    EXPECT_EQ(read(u"C:\\report..."), "");

    struct Case {
        std::u16string path;
        DWORD error;  // ERROR_SUCCESS: an ordinary file
    };
    // Reserved and control characters make a name invalid. Device names such as con, PRN, aux,
    // com1 and LpT9 are not found in any folder, even with an extension or a space before it; used
    // as a folder, one gives ERROR_PATH_NOT_FOUND. com0, LPT10, nul2 and console are ordinary
    // names.
    const Case cases[] = {
        {u"C:\\a*b", ERROR_INVALID_NAME},    {u"C:\\a?b", ERROR_INVALID_NAME},
        {u"C:\\a\"b", ERROR_INVALID_NAME},   {u"C:\\a<b", ERROR_INVALID_NAME},
        {u"C:\\a>b", ERROR_INVALID_NAME},    {u"C:\\a|b", ERROR_INVALID_NAME},
        {u"C:\\a\x01b", ERROR_INVALID_NAME}, {u"C:\\a\tb\\c", ERROR_INVALID_NAME},
        {u"C:\\Windows\\con", ERROR_FILE_NOT_FOUND}, {u"C:\\PRN.txt", ERROR_FILE_NOT_FOUND},
        {u"C:\\aux .log", ERROR_FILE_NOT_FOUND},   {u"C:\\com1", ERROR_FILE_NOT_FOUND},
        {u"C:\\LpT9.x.y", ERROR_FILE_NOT_FOUND},   {u"C:\\nul\\x.txt", ERROR_PATH_NOT_FOUND},
        {u"C:\\com0", ERROR_SUCCESS},              {u"C:\\LPT10", ERROR_SUCCESS},
        {u"C:\\nul2.txt", ERROR_SUCCESS},          {u"C:\\console", ERROR_SUCCESS},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(narrow(c.path));
        SetLastError(0);
        HANDLE h = CreateFileW(c.path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        // The open succeeds exactly when the row expects ERROR_SUCCESS.
        EXPECT_EQ(h != INVALID_HANDLE_VALUE, c.error == ERROR_SUCCESS);
        if (h != INVALID_HANDLE_VALUE) {
            CloseHandle(h);
            EXPECT_TRUE(DeleteFileW(c.path.c_str()));
            continue;
        }
        EXPECT_EQ(GetLastError(), c.error);
        // A refused name also maps to no host path and cannot be deleted.
        EXPECT_EQ(plat::toHostPath(c.path), "");
        EXPECT_FALSE(DeleteFileW(c.path.c_str()));
    }
    EXPECT_EQ(list(u"C:\\*"), (std::vector<std::u16string>{u".", u"..", u"Report", u"Windows"}));
}

TEST_F(FilePaths, NulIsTheNullDeviceInAnyFolder) {
    ASSERT_TRUE(CreateDirectoryW(u"C:\\dir", nullptr));
    // The extension does not stop "Nul" from naming the null device, so nothing is created in
    // C:\dir.
    HANDLE nul = CreateFileW(u"C:\\dir\\Nul.txt", GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(nul, INVALID_HANDLE_VALUE);
    DWORD n = 0;
    // Writes report every byte as taken, and reads succeed with zero bytes.
    EXPECT_TRUE(WriteFile(nul, "dropped", 7, &n, nullptr));
    EXPECT_EQ(n, 7u);
    char buffer[8];
    EXPECT_TRUE(ReadFile(nul, buffer, sizeof buffer, &n, nullptr));
    EXPECT_EQ(n, 0u);
    CloseHandle(nul);
    // The null device opens even under the missing folder C:\nowhere, where an ordinary name would
    // fail.
    FILE* stream = _wfopen(u"C:\\nowhere\\NUL", u"w");
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(std::fputs("dropped", stream), 1);
    std::fclose(stream);
    // The listing shows that the null-device opens left the folder empty.
    EXPECT_EQ(list(u"C:\\dir\\*"), (std::vector<std::u16string>{u".", u".."}));
    EXPECT_EQ(GetFileAttributesW(u"C:\\dir\\nul"), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

TEST_F(FilePaths, ShareModesOfOpenFilesAreHonoured) {
    write(u"C:\\shared.txt", "kept");
    // The short aliases keep the table readable: R and W for access, and SR, SW and SD for
    // sharing.
    constexpr DWORD R = GENERIC_READ, W = GENERIC_WRITE, RW = R | W;
    constexpr DWORD SR = FILE_SHARE_READ, SW = FILE_SHARE_WRITE, SD = FILE_SHARE_DELETE;
    struct Case {
        DWORD access1, share1, access2, share2;
        bool second;  // the second open is allowed
    };
    // The second open succeeds only when each open's share mode covers the other's access. In row
    // two, the first open shares only reading, so the second, which wants writing, is refused.
    const Case cases[] = {
        {R, SR, R, SR, true},
        {R, SR, W, SR | SW, false},  // the first does not share writing
        {W, 0, R, SR | SW, false},
        {RW, SR | SW, RW, SR | SW, true},
        {R, SR | SW, W, SR, true},
        {R, SR | SW, W, SW, false},  // the second would not share the first's reading
        {0, 0, RW, 0, true},         // no data access: no sharing to check
        {GENERIC_ALL, SR | SW, RW, SR | SW, false},  // the second does not share deleting
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.access1 << "/" << c.share1 << " then " << c.access2 << "/"
                                        << c.share2);
        HANDLE first = CreateFileW(u"C:\\shared.txt", c.access1, c.share1, nullptr, OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(first, INVALID_HANDLE_VALUE);
        SetLastError(0);
        // A writer cuts the file: a refused one must not.
        const DWORD disposition = (c.access2 & W) != 0 ? TRUNCATE_EXISTING : OPEN_EXISTING;
        HANDLE second = CreateFileW(u"c:\\SHARED.TXT", c.access2, c.share2, nullptr, disposition, 0, nullptr);
        EXPECT_EQ(second != INVALID_HANDLE_VALUE, c.second);
        if (second != INVALID_HANDLE_VALUE) {
            CloseHandle(second);
        } else {
            // A refused second open sets ERROR_SHARING_VIOLATION.
            EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
        }
        CloseHandle(first);
        // The content is "" only if an accepted second open truncated it; a refused writer leaves
        // "kept".
        EXPECT_EQ(read(u"C:\\shared.txt"), c.second && disposition == TRUNCATE_EXISTING ? "" : "kept");
        // The content is put back for the next row; both handles are closed by now, so the write
        // is not blocked.
        write(u"C:\\shared.txt", "kept");
    }

    // Deleting, renaming and streams against an open that shares reading only.
    HANDLE reader = CreateFileW(u"C:\\shared.txt", R, SR, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(reader, INVALID_HANDLE_VALUE);
    // While a reader that shares only reading is open, deleting, moving, overwriting by copy and
    // appending are all refused.
    EXPECT_FALSE(DeleteFileW(u"C:\\shared.txt"));
    EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
    EXPECT_FALSE(MoveFileW(u"C:\\shared.txt", u"C:\\moved.txt"));
    EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
    // The source climbs back through Windows\Temp to the root, so the destination is the very file
    // the reader holds.
    EXPECT_FALSE(CopyFileW(u"C:\\Windows\\Temp\\..\\..\\shared.txt", u"C:\\shared.txt", FALSE));
    EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
    EXPECT_EQ(_wfopen(u"C:\\shared.txt", u"a"), nullptr);
    EXPECT_EQ(read(u"C:\\shared.txt"), "kept");
    CloseHandle(reader);
    // When FILE_SHARE_DELETE is shared too, the file can be deleted while the handle is still
    // open.
    HANDLE deletable = CreateFileW(u"C:\\shared.txt", R, SR | SW | SD, nullptr, OPEN_EXISTING, 0, nullptr);
    EXPECT_TRUE(DeleteFileW(u"C:\\shared.txt"));
    CloseHandle(deletable);
}

} // namespace
