/*
 * Checks the base component's standalone helpers: hardware ids built from identifier strings,
 * language ids and codes, the product-suite and terminal-server checks, file and free-space
 * queries, running a program and waiting for it, and the module directory. Most tests are tables
 * whose cases each go through one helper, with ascii() labelling the input on failure. The
 * LegacySystem and RunProcess fixtures load a described machine with use(machine(...)) before the
 * helper runs, so each case sees only what its description holds. RunProcess also keeps a virtual
 * clock, on which program run times and time-outs are counted.
 */
#include <gtest/gtest.h>

#include <string>

#include "Source/basecomp/FileChecks.h"
#include "Source/basecomp/HardwareId.h"
#include "Source/basecomp/ModuleDirectory.h"
#include "Source/basecomp/ProcessRun.h"
#include "Source/basecomp/ProductSuite.h"
#include "Source/basecomp/SystemLanguage.h"
#include "installer/startup_fixture.h"
#include "platform/described_machine.h"
#include "platform/file.h"
#include "platform/module.h"
#include "platform/testing.h"

namespace {

using describedtest::json;

// ASCII text of a wide text for messages.
std::string ascii(const WCHAR* text)
{
    // Each UTF-16 unit is narrowed to a char, so only ASCII text reads correctly; null gives
    // "(null)" so that cases with null input still get a label.
    return text == nullptr ? "(null)" : std::string(text, text + std::u16string_view(text).size());
}

// The identifier's length picks the form: 7 gives a star id, 8 a PCI vendor and device id, and 16
// adds SUBSYS from the last eight characters with their halves swapped (5678EF90 becomes
// EF905678). Any other length, empty or null gives empty text, and letter case is kept.
TEST(HardwareId, FormsByLengthOfTheIdentifier)
{
    struct Case {
        const WCHAR* identifier;
        const char16_t* id;
    };
    const Case cases[] = {
        {u"ABC1234", u"*ABC1234"},
        {u"1234ABCD", u"PCI\\VEN_1234&DEV_ABCD"},
        {u"1234abcd", u"PCI\\VEN_1234&DEV_abcd"},
        {u"1234ABCD5678EF90", u"PCI\\VEN_1234&DEV_ABCD&SUBSYS_EF905678"},
        {u"1234ABCD5", u""},
        {u"123456", u""},
        {u"1234ABCD5678EF901", u""},
        {u"", u""},
        {nullptr, u""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MakeHardwareId(c.identifier), c.id) << ascii(c.identifier);
    }
}

// Codes are matched without regard to case; pt, en, empty and null all fall back to the same id,
// 0x0809.
TEST(SystemLanguage, LanguageIdOfCode)
{
    struct Case {
        const WCHAR* code;
        WORD id;
    };
    const Case cases[] = {
        {u"FR", 0x080C}, {u"fr", 0x080C}, {u"es", 0x080A}, {u"De", 0x0807}, {u"it", 0x0810},
        {u"JA", 0x0811}, {u"pt", 0x0809}, {u"en", 0x0809}, {u"", 0x0809},  {nullptr, 0x0809},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(LanguageCodeToLangId(c.code), c.id) << ascii(c.code);
    }
}

class LegacySystem : public describedtest::DescribedMachine {};

// Any locale without a code of its own, such as 1043 or 0x0436, gives en. The buffer starts filled
// with x so that an unwritten result would show.
TEST_F(LegacySystem, LanguageCodeOfTheSystemLocale)
{
    struct Case {
        uint32_t locale;
        const char16_t* code;
    };
    const Case cases[] = {
        {1036, u"fr"}, {0x0C0A, u"es"}, {1031, u"de"}, {1040, u"it"}, {1041, u"ja"},
        {1033, u"en"}, {1043, u"en"},   {2057, u"en"}, {0x0436, u"en"},
    };
    for (const Case& c : cases) {
        use(machine({{"locale", c.locale}}));
        WCHAR code[8] = u"xxxxxxx";
        GetSystemLanguageCode(code);
        EXPECT_EQ(std::u16string(code), c.code) << c.locale;
    }
}

TEST_F(LegacySystem, ProductSuiteListMatchesExactlyAndOnlyAsMultiString)
{
    // The value must be REG_MULTI_SZ, and one entry must equal the name exactly with case
    // counting; a prefix, an empty name or null fails.
    use(machine({{"registry",
                  {{"HKEY_LOCAL_MACHINE",
                    {{"System\\CurrentControlSet\\Control\\ProductOptions",
                      {{"ProductSuite", {{"type", "REG_MULTI_SZ"}, {"data", {"Enterprise", "Terminal Server"}}}}}}}}}}}));
    EXPECT_EQ(IsProductSuiteInstalled("Enterprise"), 1);
    EXPECT_EQ(IsProductSuiteInstalled("Terminal Server"), 1);
    EXPECT_EQ(IsProductSuiteInstalled("enterprise"), 0);
    EXPECT_EQ(IsProductSuiteInstalled("Terminal"), 0);
    EXPECT_EQ(IsProductSuiteInstalled(""), 0);
    EXPECT_EQ(IsProductSuiteInstalled(nullptr), 0);

    // The same text stored as REG_SZ is not accepted.
    use(machine({{"registry",
                  {{"HKEY_LOCAL_MACHINE",
                    {{"System\\CurrentControlSet\\Control\\ProductOptions",
                      {{"ProductSuite", {{"type", "REG_SZ"}, {"data", "Enterprise"}}}}}}}}}}));
    EXPECT_EQ(IsProductSuiteInstalled("Enterprise"), 0);

    use(machine(json::object()));
    EXPECT_EQ(IsProductSuiteInstalled("Enterprise"), 0);
}

TEST_F(LegacySystem, TerminalServerSuiteFromTheVersionCheck)
{
    struct Case {
        uint32_t major;
        uint16_t suiteMask;
        bool present;
    };
    // Bit 0x0010 of the suite mask must be set and the major version must be at least 5; other
    // bits beside it make no difference.
    const Case cases[] = {
        {6, 0x0010, true}, {6, 0x0110, true}, {6, 0x0100, false}, {10, 0x0010, true}, {5, 0x0010, true},
        {4, 0x0010, false},
    };
    for (const Case& c : cases) {
        use(machine({{"os", {{"major", c.major}, {"minor", 0}, {"suiteMask", c.suiteMask}}}}));
        EXPECT_EQ(IsTerminalServerSuite() != 0, c.present) << c.major << " " << c.suiteMask;
    }
}

TEST_F(LegacySystem, FileExistsOnlyForFiles)
{
    use(machine(json::object()));
    installertest::writeFile(u"C:\\present.txt", "x");
    ASSERT_TRUE(CreateDirectoryW(u"C:\\folder", nullptr));
    EXPECT_TRUE(FileExists(u"C:\\present.txt"));
    // Names match without regard to case, and a directory does not count as a file.
    EXPECT_TRUE(FileExists(u"c:\\PRESENT.TXT"));
    EXPECT_FALSE(FileExists(u"C:\\folder"));
    EXPECT_FALSE(FileExists(u"C:\\absent.txt"));
    EXPECT_FALSE(FileExists(nullptr));
}

TEST_F(LegacySystem, DiskFreeBytesOfAFolderOrTheSystemDrive)
{
    use(machine(json::object()));
    ASSERT_TRUE(CreateDirectoryW(u"C:\\folder", nullptr));
    const uint64_t systemDrive = GetDiskFreeBytes(nullptr);
    EXPECT_GT(systemDrive, 0u);
    EXPECT_GT(GetDiskFreeBytes(u"C:\\folder"), 0u);
    EXPECT_GT(GetDiskFreeBytes(u"C:"), 0u);
    // A missing folder and an undescribed drive both give 0 free bytes.
    EXPECT_EQ(GetDiskFreeBytes(u"C:\\absent"), 0u);
    EXPECT_EQ(GetDiskFreeBytes(u"Q:\\"), 0u);
}

class RunProcess : public describedtest::DescribedMachine {
protected:
    void SetUp() override
    {
        DescribedMachine::SetUp();
        // setup.exe ends with 3 after 5000 simulated milliseconds; quick.exe ends with 7 and has
        // no run time given.
        use(machine({{"programs",
                      {{"C:\\Tools\\setup.exe", {{"exitCode", 3}, {"runMilliseconds", 5000}}},
                       {"C:\\Tools\\quick.exe", {{"exitCode", 7}}}}}}));
        ASSERT_TRUE(CreateDirectoryW(u"C:\\Tools", nullptr));
        ASSERT_TRUE(CreateDirectoryW(u"C:\\Work", nullptr));
    }

    static std::u16string currentDirectory()
    {
        WCHAR path[260] = {};
        return std::u16string(path, GetCurrentDirectoryW(260, path));
    }

    // Time-outs and program run times are counted on this clock, which advance moves forward.
    plat::test::VirtualClockScope clock;
};

TEST_F(RunProcess, WaitsForTheExitCodeWithinTheTimeOut)
{
    struct Case {
        const WCHAR* commandLine;
        const WCHAR* directory;
        DWORD timeout;
        int32_t exitCode;
    };
    // setup.exe runs for 5000 ms, so a 10000 ms or INFINITE wait sees 3, while a 1000 ms wait
    // gives up with -1, as does a zero wait on quick.exe. A started program still makes the call
    // return 1.
    const Case cases[] = {
        {u"\"C:\\Tools\\setup.exe\" /s", u"C:\\Work", 10000, 3},
        {u"C:\\Tools\\setup.exe", u"", INFINITE, 3},
        // Ends after the time-out, or not waited for at all.
        {u"C:\\Tools\\setup.exe /s", u"C:\\Work", 1000, -1},
        {u"C:\\Tools\\quick.exe", u"C:\\Work", 0, -1},
        // Found relative to the directory, ".exe" added.
        {u"quick /q", u"C:\\Tools", 100, 7},
    };
    for (const Case& c : cases) {
        // Preset to 42 to show that every started run writes the exit code.
        int32_t exitCode = 42;
        EXPECT_EQ(RunProcessAndWait(c.commandLine, c.directory, &exitCode, c.timeout), 1) << ascii(c.commandLine);
        EXPECT_EQ(exitCode, c.exitCode) << ascii(c.commandLine);
        EXPECT_EQ(currentDirectory(), u"C:\\") << ascii(c.commandLine);
    }
    // Lets the processes that were not waited for end.
    plat::test::advance(10000);
}

TEST_F(RunProcess, NotStartedLeavesTheExitCodeAndTheDirectory)
{
    struct Case {
        const WCHAR* commandLine;
        const WCHAR* directory;
    };
    // Not started: a missing program, a bare name not found under C:\\Work, a missing directory,
    // and a null command line or directory.
    const Case cases[] = {
        {u"C:\\Tools\\absent.exe", u"C:\\Work"},
        {u"setup.exe", u"C:\\Work"},
        {u"C:\\Tools\\quick.exe", u"C:\\NoSuchFolder"},
        {nullptr, u"C:\\Work"},
        {u"C:\\Tools\\quick.exe", nullptr},
    };
    for (const Case& c : cases) {
        int32_t exitCode = 42;
        EXPECT_EQ(RunProcessAndWait(c.commandLine, c.directory, &exitCode, 100), 0) << ascii(c.commandLine);
        EXPECT_EQ(exitCode, 42) << ascii(c.commandLine);
        EXPECT_EQ(currentDirectory(), u"C:\\") << ascii(c.commandLine);
    }
    // A null exit-code pointer makes the call return 0 even for a program that could start.
    EXPECT_EQ(RunProcessAndWait(u"C:\\Tools\\quick.exe", u"C:\\Work", nullptr, 100), 0);
}

TEST_F(RunProcess, ProgramsAreNamedByFullPathsOnDescribedDrives)
{
    for (const char* path : {"Tools\\x.exe", "Q:\\x.exe", "C:x.exe"}) {
        std::string error;
        // A relative path, a path on the undescribed Q: drive and a drive-relative path are each
        // rejected, with the error naming the rule.
        EXPECT_FALSE(load(machine({{"programs", {{path, json::object()}}}}), &error)) << path;
        EXPECT_NE(error.find("a program is named by its full path on a described drive"), std::string::npos)
            << error;
    }
    std::string error;
    EXPECT_FALSE(load(machine({{"programs", {{"C:\\a.exe", json::object()}, {"c:\\A.EXE", json::object()}}}}),
                      &error));
    EXPECT_NE(error.find("the program is described twice"), std::string::npos) << error;
}

// With no module stored, the result is the executable's folder; after SetModuleInstance it is that
// module's folder.
TEST(ModuleDirectory, ExecutableFolderUntilAModuleIsStored)
{
    WCHAR executable[260] = {};
    const DWORD length = GetModuleFileNameW(nullptr, executable, 260);
    ASSERT_GT(length, 0u);
    const std::u16string path(executable, length);
    // Outside the machine's drives the file name has no backslash, and so
    // no folder.
    const size_t separator = path.rfind(u'\\');
    const std::u16string folder = separator == std::u16string::npos ? u"" : path.substr(0, separator);

    WCHAR buffer[260] = {};
    EXPECT_EQ(GetModuleDirectory(buffer, 260), 1);
    EXPECT_EQ(std::u16string(buffer), folder);

    // A short buffer takes what fits and stays terminated.
    WCHAR shortBuffer[4] = {u'x', u'x', u'x', u'x'};
    EXPECT_EQ(GetModuleDirectory(shortBuffer, 4), 1);
    EXPECT_EQ(std::u16string(shortBuffer), folder.substr(0, std::min<size_t>(folder.size(), 3)));
    // A null buffer of size 0 still returns 1.
    EXPECT_EQ(GetModuleDirectory(nullptr, 0), 1);

    HMODULE ntdll = GetModuleHandleA("ntdll.dll");
    ASSERT_NE(ntdll, nullptr);
    WCHAR modulePath[260] = {};
    const std::u16string modulePathText(modulePath, GetModuleFileNameW(ntdll, modulePath, 260));
    ASSERT_NE(modulePathText.rfind(u'\\'), std::u16string::npos) << ascii(modulePath);
    const std::u16string moduleFolder = modulePathText.substr(0, modulePathText.rfind(u'\\'));
    // While ntdll is stored, both calls give its folder, the short one cut to three characters.
    SetModuleInstance(ntdll);
    EXPECT_EQ(GetModuleDirectory(buffer, 260), 1);
    EXPECT_EQ(GetModuleDirectory(shortBuffer, 4), 1);
    SetModuleInstance(nullptr);
    EXPECT_EQ(std::u16string(buffer), moduleFolder);
    EXPECT_EQ(std::u16string(shortBuffer), moduleFolder.substr(0, 3));
}

} // namespace
