// Reading an INF: its lines and fields through the setup calls, the
// [Version] texts, the section lists, service names and start types, and the
// file-queue notifications.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "inf_fixture.h"
#include "platform/error.h"
#include "platform/profile.h"

namespace {

using basecomptest::narrow;
using basecomptest::TestInf;
using installertest::writeFile;

// Adds nothing to InfMachine; the separate name only groups these tests.
class InfFile : public basecomptest::InfMachine {};

// Narrows each text so lists compare against plain string literals.
std::vector<std::string> texts(const std::vector<CStr>& list)
{
    std::vector<std::string> out;
    for (const CStr& text : list) {
        out.push_back(narrow(text));
    }
    return out;
}

// Field 0 is the key, so the loop runs up to and including the count; a field too long for the
// 64-character buffer would fail the EXPECT.
std::vector<std::string> fieldsOf(const INFCONTEXT& line)
{
    std::vector<std::string> out;
    for (DWORD i = 0; i <= SetupGetFieldCount(&line); ++i) {
        WCHAR buffer[64] = {};
        EXPECT_TRUE(SetupGetStringFieldW(&line, i, buffer, 64, nullptr));
        out.push_back(narrow(buffer));
    }
    return out;
}

TEST_F(InfFile, LinesSplitIntoKeyAndFields)
{
    // Spaces around keys and fields are trimmed but kept inside; quotes keep commas; ";" starts a
    // comment outside quotes; a line without "=" has an empty key; a trailing backslash joins the
    // next line; %Name% takes its [Strings] value, an unknown one stays and "%%" becomes "%";
    // doubled quotes inside quotes give one; "[lines]" continues the same section.
    writeInf("; comment\r\n[Strings]\r\nName = \"Kestrum  Driver\"\r\n"
             "[Lines]\r\n"
             "Key = a, \"b , c\" ,  d e ; trailing\r\n"
             "plain.sys,,src.sys,16\r\n"
             "Joined = one,\\\r\n two\r\n"
             "Text = %Name%, %unknown%, 100%%\r\n"
             "Quote = \"say \"\"hi\"\"\"\r\n"
             "Empty =\r\n"
             "[lines]\r\nMore = x\r\n");
    UINT errorLine = 0;
    HINF inf = SetupOpenInfFileW(u"C:\\Package\\pkg.inf", nullptr, INF_STYLE_WIN4, &errorLine);
    ASSERT_NE(inf, INVALID_HANDLE_VALUE);
    std::vector<std::vector<std::string>> lines;
    INFCONTEXT line{};
    // The upper-case name finds [Lines] and the later [lines], so section names match without case
    // and the two headers form one section.
    for (BOOL found = SetupFindFirstLineW(inf, u"LINES", nullptr, &line); found;
         found = SetupFindNextLine(&line, &line)) {
        lines.push_back(fieldsOf(line));
    }
    const std::vector<std::vector<std::string>> expected = {
        {"Key", "a", "b , c", "d e"},
        {"", "plain.sys", "", "src.sys", "16"},
        {"Joined", "one", "two"},
        {"Text", "Kestrum  Driver", "%unknown%", "100%"},
        {"Quote", "say \"hi\""},
        {"Empty"},
        {"More", "x"},
    };
    EXPECT_EQ(lines, expected);

    // "joined" finds the key "Joined", so keys match without case as well.
    ASSERT_TRUE(SetupFindFirstLineW(inf, u"Lines", u"joined", &line));
    WCHAR text[16] = {};
    DWORD required = 0;
    // The line text is the fields joined by commas without the key: "one,two" is 7 characters, 8
    // with the terminator.
    EXPECT_TRUE(SetupGetLineTextW(&line, nullptr, nullptr, nullptr, text, 16, &required));
    EXPECT_EQ(narrow(text), "one,two");
    EXPECT_EQ(required, 8u);
    // The context can be null when the INF, section and key are given; the Key line's text "a,b ,
    // c,d e" has 11 characters, so 12 are required and 4 are too few.
    EXPECT_FALSE(SetupGetLineTextW(nullptr, inf, u"Lines", u"Key", text, 4, &required));
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    EXPECT_EQ(required, 12u);
    // Joined has two fields, so field 3 is past the end.
    EXPECT_FALSE(SetupGetStringFieldW(&line, 3, text, 16, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);

    EXPECT_FALSE(SetupFindFirstLineW(inf, u"Missing", nullptr, &line));
    EXPECT_EQ(GetLastError(), ERROR_SECTION_NOT_FOUND);
    EXPECT_FALSE(SetupFindFirstLineW(inf, u"Lines", u"Absent", &line));
    EXPECT_EQ(GetLastError(), ERROR_LINE_NOT_FOUND);
    SetupCloseInfFile(inf);
}

TEST_F(InfFile, IntegerFields)
{
    // Fields in order: decimal, 0x hex, hex with a trailing h, a negative, a non-number, an empty
    // field and a value beyond 32 bits; field 8 does not exist.
    writeInf("[N]\r\nv = 16, 0x10000, 1Fh, -3, x1, , 0x100000000\r\n");
    HINF inf = SetupOpenInfFileW(u"C:\\Package\\pkg.inf", nullptr, INF_STYLE_WIN4, nullptr);
    INFCONTEXT line{};
    ASSERT_TRUE(SetupFindFirstLineW(inf, u"N", u"v", &line));
    const struct {
        DWORD field;
        bool read;
        INT value;
    } cases[] = {{1, true, 16}, {2, true, 0x10000}, {3, true, 0x1F}, {4, true, -3},
                 {5, false, 0}, {6, false, 0},     {7, false, 0},    {8, false, 0}};
    for (const auto& c : cases) {
        // Zeroed before each call, and every failing row expects 0 afterwards.
        INT value = 0;
        EXPECT_EQ(SetupGetIntField(&line, c.field, &value) != FALSE, c.read) << c.field;
        EXPECT_EQ(value, c.value) << c.field;
    }
    SetupCloseInfFile(inf);
}

TEST_F(InfFile, OpeningNeedsAWindowsSignatureAndReadableLines)
{
    struct Case {
        const char* text;
        DWORD error;
        UINT errorLine;
    } cases[] = {
        {"[Version]\r\nSignature=\"$Chicago$\"\r\n", ERROR_SUCCESS, 0},
        {"[Version]\r\nSignature=\"$Windows 3.1$\"\r\n", ERROR_WRONG_INF_STYLE, 0},
        {"[Other]\r\nSignature=\"$Windows NT$\"\r\n", ERROR_WRONG_INF_STYLE, 0},
        {"Signature=\"$Windows NT$\"\r\n", ERROR_EXPECTED_SECTION_NAME, 1},
        {"[Version]\r\n\r\n[Broken\r\n", ERROR_BAD_SECTION_NAME_LINE, 3},
    };
    for (const Case& c : cases) {
        writeFile(u"C:\\Package\\x.inf", c.text);
        UINT errorLine = 0;
        HINF inf = SetupOpenInfFileW(u"C:\\Package\\x.inf", nullptr, INF_STYLE_WIN4, &errorLine);
        EXPECT_EQ(inf == INVALID_HANDLE_VALUE, c.error != ERROR_SUCCESS) << c.text;
        // The error line is checked only when the open failed.
        if (inf == INVALID_HANDLE_VALUE) {
            EXPECT_EQ(GetLastError(), c.error) << c.text;
            EXPECT_EQ(errorLine, c.errorLine) << c.text;
        }
        SetupCloseInfFile(inf);
    }
    // A missing file fails with ERROR_FILE_NOT_FOUND.
    EXPECT_EQ(SetupOpenInfFileW(u"C:\\Package\\none.inf", nullptr, INF_STYLE_WIN4, nullptr), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

TEST_F(InfFile, ReadsUtf16Files)
{
    const std::u16string text = u"\uFEFF[Version]\r\nSignature=\"$Windows NT$\"\r\nClass=\u00C9cran\r\n";
    std::string bytes;
    // Writes each UTF-16 unit low byte first, so the byte order mark becomes FF FE and the file is
    // little-endian UTF-16.
    for (char16_t c : text) {
        bytes += static_cast<char>(c & 0xFF);
        bytes += static_cast<char>(c >> 8);
    }
    writeFile(u"C:\\Package\\pkg.inf", bytes);
    TestInf inf(u"C:\\Package\\pkg.inf");
    ASSERT_NE(inf.GetClass(), nullptr);
    // The non-ASCII letter survives, so the bytes were read as UTF-16 and not as 8-bit text.
    EXPECT_EQ(std::u16string(inf.GetClass()), u"\u00C9cran");
}

TEST_F(InfFile, VersionTextsSectionListsAndServices)
{
    // writeInf puts these first lines under [Version], so Class and ClassGUID are version texts.
    writeInf("Class=SCSIAdapter\r\nClassGUID={4D36E97B-E325-11CE-BFC1-08002BE10318}\r\n"
             "[Kdrv_Inst]\r\nCopyFiles=Kdrv.Files\r\n"
             "[Kdrv_Inst.Services]\r\nAddService=kdrv,0x2,Kdrv_Service\r\n"
             "[Kdrv_Service]\r\nServiceType=1\r\nStartType=0\r\n"
             "[Other.Services]\r\nAddService=other,,Other_Service\r\n[Other_Service]\r\nStartType=3\r\n"
             "[Kdrv_Inst.softwaresettings]\r\nAddReg=Regs\r\n"
             "[Kdrv.Files]\r\nkdrv.sys\r\n");
    // Opened by a relative path; the source directory comes back as the full folder with a
    // trailing backslash.
    TestInf inf(u"Package\\pkg.inf");
    ASSERT_EQ(inf.IsOpen(), 1);
    EXPECT_EQ(narrow(inf.sourceDirectory_), "C:\\Package\\");
    EXPECT_EQ(narrow(inf.GetSignature()), "$Windows NT$");
    EXPECT_EQ(narrow(inf.GetClass()), "SCSIAdapter");
    EXPECT_EQ(narrow(inf.GetClassGuid()), "{4D36E97B-E325-11CE-BFC1-08002BE10318}");
    // Only Kdrv_Inst has a CopyFiles line; services sections come in file order; the settings
    // section is found though its suffix is written in lower case.
    EXPECT_EQ(texts(inf.copyFilesSections_), (std::vector<std::string>{"Kdrv_Inst"}));
    EXPECT_EQ(texts(inf.serviceSections_), (std::vector<std::string>{"Kdrv_Inst.Services", "Other.Services"}));
    EXPECT_EQ(texts(inf.settingsSections_), (std::vector<std::string>{"Kdrv_Inst.softwaresettings"}));

    WCHAR name[256] = {};
    // With no section named, the first services section is used, which gives kdrv.
    EXPECT_EQ(inf.GetServiceName(nullptr, name, 256), 1);
    EXPECT_EQ(narrow(name), "kdrv");
    EXPECT_EQ(inf.GetServiceName(u"Other.Services", name, 256), 1);
    EXPECT_EQ(narrow(name), "other");
    // Kdrv_Inst holds no AddService line, so there is no name to return.
    EXPECT_EQ(inf.GetServiceName(u"Kdrv_Inst", name, 256), 0);
    int startType = -1;
    // The start type comes from the install section the AddService line names: StartType=0 in
    // Kdrv_Service, StartType=3 in Other_Service.
    EXPECT_EQ(inf.GetServiceStartType(nullptr, &startType), 1);
    EXPECT_EQ(startType, 0);
    EXPECT_EQ(inf.GetServiceStartType(u"Other.Services", &startType), 1);
    EXPECT_EQ(startType, 3);
}

TEST_F(InfFile, MissingClassLeavesTextsEmptyAndUnopenedInfAnswersNothing)
{
    writeInf("[Kdrv_Inst]\r\nCopyFiles=Files\r\n");
    TestInf inf(u"C:\\Package\\pkg.inf");
    // With no Class line ReadVersion returns 0 and both texts stay null.
    EXPECT_EQ(inf.ReadVersion(), 0);
    EXPECT_EQ(inf.GetClass(), nullptr);
    EXPECT_EQ(inf.GetClassGuid(), nullptr);
    EXPECT_EQ(texts(inf.copyFilesSections_), (std::vector<std::string>{"Kdrv_Inst", "Kdrv_Inst"}));

    TestInf missing(u"C:\\Package\\none.inf");
    // An INF that did not open answers each of these queries with 0 or null.
    EXPECT_EQ(missing.IsOpen(), 0);
    EXPECT_EQ(missing.GetSignature(), nullptr);
    WCHAR name[16] = {};
    EXPECT_EQ(missing.GetServiceName(nullptr, name, 16), 0);
}

TEST_F(InfFile, ProfileSectionNamesInFileOrder)
{
    writeFile(u"C:\\Package\\a.ini", "[One]\r\nx=1\r\n  [Two]\r\n[One]\r\n");
    WCHAR names[32] = {};
    // The names come NUL-separated in file order, the duplicate [One] kept and the spaces before
    // [Two] ignored; 12 counts "One\0Two\0One\0" without the final NUL.
    EXPECT_EQ(GetPrivateProfileSectionNamesW(names, 32, u"C:\\Package\\a.ini"), 12u);
    EXPECT_EQ(std::u16string(names, 13), std::u16string(u"One\0Two\0One\0", 13));
    // Room for 6 holds only "One\0": 4 is returned, and the two characters after it, which held
    // "Tw" from the previous call, are now 0.
    EXPECT_EQ(GetPrivateProfileSectionNamesW(names, 6, u"C:\\Package\\a.ini"), 4u);
    EXPECT_EQ(std::u16string(names, 6), std::u16string(u"One\0\0\0", 6));
    EXPECT_EQ(GetPrivateProfileSectionNamesW(names, 32, u"C:\\Package\\none.ini"), 0u);
}

TEST_F(InfFile, FileQueueNotifications)
{
    writeInf("");
    TestInf inf(u"C:\\Package\\pkg.inf");
    // fileErrors_, needMediaCount_, fileErrorFlag_ and ignoreDeleteErrors_ are static and shared
    // by every test, so they are set before use here and cleared at the end.
    CInf::fileErrors_.clear();
    CInf::needMediaCount_ = 0;
    // Target, source, a Win32 error of 5 and no flags.
    FILEPATHS_W paths{u"C:\\T\\a.sys", u"C:\\S\\a.sys", 5, 0};
    const auto param = reinterpret_cast<UINT_PTR>(&paths);
    // A delayed file operation asks for a restart but still proceeds.
    EXPECT_EQ(CInf::FileQueueCallback(&inf, SPFILENOTIFY_FILEOPDELAYED, 0, 0), FILEOP_DOIT);
    EXPECT_TRUE(inf.RebootNeeded());
    // An unknown notification proceeds and sets no error flag.
    EXPECT_EQ(CInf::FileQueueCallback(&inf, 0x1234, param, 0), FILEOP_DOIT);
    EXPECT_EQ(CInf::fileErrorFlag_, 0);

    CInf::ignoreDeleteErrors_ = 1;
    // With delete errors ignored the file is skipped with no message and no flag.
    EXPECT_EQ(CInf::FileQueueCallback(&inf, SPFILENOTIFY_DELETEERROR, param, 0), FILEOP_SKIP);
    EXPECT_EQ(CInf::fileErrorFlag_, 0);
    CInf::ignoreDeleteErrors_ = 0;
    EXPECT_EQ(CInf::FileQueueCallback(&inf, SPFILENOTIFY_DELETEERROR, param, 0), FILEOP_SKIP);
    EXPECT_EQ(CInf::FileQueueCallback(&inf, SPFILENOTIFY_COPYERROR, param, 0), FILEOP_SKIP);
    // Each message names the target, and a copy error puts the source before "-->".
    EXPECT_EQ(texts(CInf::fileErrors_), (std::vector<std::string>{"File Delete Error: C:\\T\\a.sys",
                                                                   "File Copy Error: C:\\S\\a.sys --> C:\\T\\a.sys"}));
    EXPECT_EQ(CInf::fileErrorFlag_, 1);

    CInf::fileErrorFlag_ = 0;
    // The first request for media proceeds; the second is skipped and raises the flag, counted
    // from the needMediaCount_ reset above.
    EXPECT_EQ(CInf::FileQueueCallback(&inf, SPFILENOTIFY_NEEDMEDIA, param, 0), FILEOP_DOIT);
    EXPECT_EQ(CInf::fileErrorFlag_, 0);
    EXPECT_EQ(CInf::FileQueueCallback(&inf, SPFILENOTIFY_NEEDMEDIA, param, 0), FILEOP_SKIP);
    EXPECT_EQ(CInf::fileErrorFlag_, 1);
    // Clears the shared state so later tests start without errors.
    CInf::fileErrors_.clear();
    CInf::fileErrorFlag_ = 0;
}

} // namespace
