// Version resources of the machine's files: the size and the block, the
// translation and the FileVersion string it leads to, the errors of a
// missing file or one without a resource, and the "files" fields the
// description refuses.
#include <cstring>
#include <string>
#include <vector>

#include "described_machine.h"
#include "platform/error.h"
#include "platform/file.h"
#include "platform/version_info.h"

namespace {

using describedtest::json;

// Result of readVersion: ok only when the FileVersion string was found, and error holds the last
// error when the size query returned 0.
struct Version {
    bool ok = false;
    DWORD error = 0;
    std::string translation;  // "llllcccc"
    std::string fileVersion;
};

// As a caller reads a driver's version: size, block, translation, string.
Version readVersion(const char* file) {
    Version v;
    // Preset to 7 so the check below shows the call wrote 0 into it.
    DWORD handle = 7;
    // Cleared so an error read after a zero size belongs to this call.
    SetLastError(0);
    const DWORD size = GetFileVersionInfoSizeA(file, &handle);
    EXPECT_EQ(handle, 0u);
    if (size == 0) {
        v.error = GetLastError();
        return v;
    }
    std::vector<char> block(size);
    EXPECT_TRUE(GetFileVersionInfoA(file, 0, size, block.data()));
    void* value = nullptr;
    UINT length = 0;
    EXPECT_TRUE(VerQueryValueA(block.data(), "\\VarFileInfo\\Translation", &value, &length));
    // The translation is one pair of WORDs, language then code page, so 4 bytes.
    EXPECT_EQ(length, 4u);
    WORD pair[2];
    // Copied out because the value pointer need not be aligned for WORD.
    std::memcpy(pair, value, sizeof pair);
    char table[9];
    // For example, language 0x0409 and code page 0x04B0 give "040904B0": 8 hex digits plus the NUL
    // fill table exactly.
    std::snprintf(table, sizeof table, "%04X%04X", pair[0], pair[1]);
    v.translation = table;
    const std::string path = std::string("\\StringFileInfo\\") + table + "\\FileVersion";
    if (VerQueryValueA(block.data(), path.c_str(), &value, &length)) {
        v.ok = true;
        v.fileVersion = static_cast<const char*>(value);
        // The length counts the terminating NUL.
        EXPECT_EQ(length, v.fileVersion.size() + 1);
    }
    return v;
}

// Creates the drivers folder under the described C drive with three files; files() gives versions
// for two of them, so plain.sys exists but has no resource.
class VersionInfo : public describedtest::DescribedMachine {
protected:
    void SetUp() override {
        DescribedMachine::SetUp();
        std::filesystem::create_directories(folder / "C" / "Windows" / "System32" / "drivers");
        for (const char* name : {"xqcisss3.sys", "simpqi.sys", "plain.sys"}) {
            std::ofstream(folder / "C" / "Windows" / "System32" / "drivers" / name) << "driver";
        }
    }
    // The first entry names no language or code page and gets 0409 and 04B0, as the rows below
    // expect; the second gives its own in hex.
    json files() {
        return json::array({
            {{"path", "C:\\Windows\\System32\\drivers\\xqcisss3.sys"}, {"fileVersion", "6.4.0.64 Pass 2"}},
            {{"path", "C:\\Windows\\System32\\drivers\\simpqi.sys"},
             {"fileVersion", "1.2.3.4"},
             {"language", "0407"},
             {"codePage", "4e4"}},
        });
    }
};

TEST_F(VersionInfo, DriverFilesGiveTheirFileVersion) {
    use(machine({{"files", files()}}));
    char windows[260];
    ASSERT_GT(GetWindowsDirectoryA(windows, sizeof windows), 0u);
    // "system32" is lower-case although the folder was created as "System32", so the lookup must
    // ignore case.
    const std::string drivers = std::string(windows) + "\\system32\\drivers\\";
    struct Row {
        std::string file;
        bool ok;
        DWORD error;
        const char* translation;
        const char* fileVersion;
    };
    // plain.sys exists but is not described, so it has no resource; missing.sys does not exist at
    // all.
    const Row rows[] = {
        {drivers + "xqcisss3.sys", true, 0, "040904B0", "6.4.0.64 Pass 2"},
        {drivers + "SIMPQI.SYS", true, 0, "040704E4", "1.2.3.4"},  // the path ignoring case
        {drivers + "plain.sys", false, ERROR_RESOURCE_DATA_NOT_FOUND, "", ""},
        {drivers + "missing.sys", false, ERROR_FILE_NOT_FOUND, "", ""},
    };
    for (const Row& row : rows) {
        const Version v = readVersion(row.file.c_str());
        EXPECT_EQ(v.ok, row.ok) << row.file;
        EXPECT_EQ(v.error, row.error) << row.file;
        EXPECT_EQ(v.translation, row.translation) << row.file;
        EXPECT_EQ(v.fileVersion, row.fileVersion) << row.file;
    }
}

TEST_F(VersionInfo, QueriesOutsideTheBlockFail) {
    use(machine({{"files", files()}}));
    const char* file = "C:\\Windows\\System32\\drivers\\xqcisss3.sys";
    // A null handle pointer is accepted.
    const DWORD size = GetFileVersionInfoSizeA(file, nullptr);
    ASSERT_GT(size, 0u);
    std::vector<char> block(size);
    ASSERT_TRUE(GetFileVersionInfoA(file, 0, size, block.data()));
    void* value = nullptr;
    UINT length = 0;
    // These fail: a translation the file lacks, a string that was not described, a string table
    // itself, and the VarFileInfo block itself.
    for (const char* path : {"\\StringFileInfo\\04070000\\FileVersion", "\\StringFileInfo\\040904B0\\ProductName",
                             "\\StringFileInfo\\040904B0", "\\VarFileInfo"}) {
        EXPECT_FALSE(VerQueryValueA(block.data(), path, &value, &length)) << path;
    }
    // The path matches in any case.
    EXPECT_TRUE(VerQueryValueA(block.data(), "\\stringfileinfo\\040904b0\\fileversion", &value, &length));

    // A buffer too short for the strings holds a block whose strings are cut off.
    std::vector<char> part(size - 4);
    ASSERT_TRUE(GetFileVersionInfoA(file, 0, static_cast<DWORD>(part.size()), part.data()));
    // The translation lies inside the shortened block, but the FileVersion string is cut off, so
    // only the first query succeeds.
    EXPECT_TRUE(VerQueryValueA(part.data(), "\\VarFileInfo\\Translation", &value, &length));
    EXPECT_FALSE(VerQueryValueA(part.data(), "\\StringFileInfo\\040904B0\\FileVersion", &value, &length));
}

TEST_F(VersionInfo, RefusesFileFieldsItCannotUseByTheirPath) {
    struct Case {
        const char* what;
        json entry;
        const char* message;
    };
    const Case cases[] = {
        {"a relative path", {{"path", "drivers\\x.sys"}, {"fileVersion", "1"}},
         "/files/0/path: \"drivers\\x.sys\" is not a full path of a file on a described drive"},
        {"a drive not described", {{"path", "E:\\x.sys"}, {"fileVersion", "1"}}, "/files/0/path:"},
        {"no version", {{"path", "C:\\x.sys"}}, "/files/0/fileVersion: is missing"},
        {"a language that is not hexadecimal", {{"path", "C:\\x.sys"}, {"fileVersion", "1"}, {"language", "en"}},
         "/files/0/language: \"en\" is not hexadecimal"},
        {"a code page of five digits", {{"path", "C:\\x.sys"}, {"fileVersion", "1"}, {"codePage", "104B0"}},
         "/files/0/codePage:"},
        {"an unknown key", {{"path", "C:\\x.sys"}, {"fileVersion", "1"}, {"product", "x"}},
         "/files/0/product: unknown key"},
    };
    // Each case is loaded on its own; the message names the JSON pointer of the offending field.
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(load(machine({{"files", json::array({c.entry})}}), &error)) << c.what;
        EXPECT_NE(error.find(c.message), std::string::npos) << c.what << ": " << error;
    }
    std::string error;
    // The two paths differ only in case and so describe the same file; the error points at the
    // second entry.
    const json twice = json::array({{{"path", "C:\\x.sys"}, {"fileVersion", "1"}},
                                    {{"path", "c:\\X.SYS"}, {"fileVersion", "2"}}});
    EXPECT_FALSE(load(machine({{"files", twice}}), &error));
    EXPECT_NE(error.find("/files/1/path: another entry describes"), std::string::npos) << error;
}

} // namespace
