#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "os_common/generic/WideText.h"
#include "os_common/installer/ComponentExports.h"
#include "os_common/installer/ComponentMain.h"
#include "os_common/hal/storageApiInterface.h"
#include "os_common/installer/HostText.h"
#include "os_common/installer/StorageInterfaceObject.h"
#include "platform/environment.h"
#include "platform/file.h"
#include "platform/testing.h"
#include "startup_fixture.h"

namespace {

// Each test runs the library's life on a fresh machine: attach (or not), the
// host's calls, detach.
class ComponentEntry : public ::testing::Test {
protected:
    void SetUp() override
    {
        plat::test::resetMachine();
        plat::test::setCommandLine(u"C:\\Kestrum\\kestrum_host.exe");
        // Start-up needs a component description file in the current
        // directory; its file name element makes the component "Component".
        installertest::writeFile(u"C:\\ZKENTRY1.xml",
                                 "<c><filename>Component.xml</filename><version value=\"1.00\"/><category key=\"1\"/>"
                                 "<name><name_xlate lang=\"en\">Entry</name_xlate></name><alt_name><alt_name_xlate "
                                 "lang=\"en\">Entry</alt_name_xlate></alt_name><sw_keys><sw_keys_and><sw_key "
                                 "name=\"M\"><sw_key_expectedpath>SAS</sw_key_expectedpath></sw_key></sw_keys_and>"
                                 "</sw_keys></c>");
    }

    void TearDown() override { DllMain(nullptr, DLL_PROCESS_DETACH, nullptr); }

    static std::string hostHistory() { return getComponentMain()->Logger().hostStream()->getHistory(); }

    static std::u16string install(int& status, UINT capacity = 4096)
    {
        std::u16string buffer(capacity, u'#');
        status = Install(0, nullptr, buffer.data(), capacity, const_cast<char16_t*>(u"en"));
        return std::u16string(buffer.c_str());
    }

    static size_t count(const std::string& text, const std::string& what)
    {
        size_t n = 0;
        for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) {
            ++n;
        }
        return n;
    }
};

const std::string kNotAttempted =
    "Update not attempted (or interrupted). All selected devices are either up-to-date or have newer versions "
    "installed.";
const std::string kFatal = "A fatal error occurred. See engineering log for details.";

TEST_F(ComponentEntry, InterfaceVersionIs100)
{
    int version = 0;
    EXPECT_EQ(GetInterfaceVersion(&version), 1);
    EXPECT_EQ(version, 100);
    EXPECT_EQ(GetInterfaceVersion(nullptr), 1);
}

TEST_F(ComponentEntry, RunWithoutOutcomesPrintsNoSummaryBlock)
{
    ASSERT_EQ(DllMain(nullptr, DLL_PROCESS_ATTACH, nullptr), TRUE);
    ASSERT_TRUE(getComponentMain()->IsInitialized());

    int status = -1;
    const std::u16string text = install(status);
    // With no device to flash the run ends as not required: host status 3.
    EXPECT_EQ(status, 3);
    EXPECT_EQ(text, widenText("\r\n" + kNotAttempted + "\r\n"));
    EXPECT_NE(hostHistory().find("============ Summary ============\r\nOstrel Finished\r\nExit Status: 3\r\n" +
                                 kNotAttempted + "\r\n"),
              std::string::npos)
        << hostHistory();
}

TEST_F(ComponentEntry, SummaryBlockListsOutcomesAndPointsAtTheLog)
{
    ASSERT_EQ(DllMain(nullptr, DLL_PROCESS_ATTACH, nullptr), TRUE);
    ComponentLogger& logger = getComponentMain()->Logger();
    logger.addCount(ComponentLogger::countFailed, 1);
    logger.addCount(ComponentLogger::countActivated, 2);

    int status = -1;
    install(status);
    const std::string expected = "Ostrel Finished\r\n\r\nSummary Messages\r\n================\r\n"
                                 "1 flash attempt failed\r\n2 new FW images have been activated\r\nSee log at C:\\"
                                 "ridurerad\\log\\brlsetup.log for details\r\n\r\nExit Status: 3\r\n";
    EXPECT_NE(hostHistory().find(expected), std::string::npos) << hostHistory();
}

TEST_F(ComponentEntry, SecondInstallAnswersTheFirstRunWithoutRunningAgain)
{
    ASSERT_EQ(DllMain(nullptr, DLL_PROCESS_ATTACH, nullptr), TRUE);
    int first = -1;
    const std::u16string firstText = install(first);
    int second = -1;
    const std::u16string secondText = install(second);
    EXPECT_EQ(second, first);
    EXPECT_EQ(secondText, firstText);
    EXPECT_EQ(count(hostHistory(), "Ostrel Finished"), 1u);
    EXPECT_EQ(count(hostHistory(), "Exit Status"), 1u);
}

TEST_F(ComponentEntry, StartUpThatNeverRanIsAFatalError)
{
    // No attach: the component object is made on the first call.
    int status = -1;
    const std::u16string text = install(status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(text, widenText("Component start-up did not complete\r\n" + kFatal + "\r\n"));
}

TEST_F(ComponentEntry, LongSummaryIsCutOnStandardOutputOnly)
{
    // Each install-state query without supported devices adds a line.
    InstallStatus record = {};
    for (int i = 0; i < 200; ++i) {
        ASSERT_EQ(GetProperty(5, &record, sizeof record, nullptr), 1);
    }
    ::testing::internal::CaptureStdout();
    int status = -1;
    const std::u16string text = install(status, 16384);
    const std::string printed = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(status, 0);
    EXPECT_EQ(printed.size(), 4095u);
    EXPECT_EQ(printed.rfind("============ Summary ============\nOstrel Finished\nExit Status: 0\n", 0), 0u);
    EXPECT_EQ(count(Ostrel::toHostLineEnds(getComponentMain()->GetDetails()), "\r\n"), 202u);
    EXPECT_EQ(text.size(), Ostrel::toHostLineEnds(getComponentMain()->GetDetails()).size());
}

TEST_F(ComponentEntry, StartUpFailureIsReportedAndKeepsTheEngineeringLog)
{
    // A log folder on a drive the machine does not have: the engineering log
    // cannot be opened and start-up ends with a standard exception.
    SetEnvironmentVariableA("systemdrive", "Q:");
    ASSERT_EQ(DllMain(nullptr, DLL_PROCESS_ATTACH, nullptr), TRUE);
    EXPECT_FALSE(getComponentMain()->IsInitialized());
    EXPECT_EQ(getComponentMain()->GetExitStatus(), 106);

    int status = -1;
    const std::u16string text = install(status);
    EXPECT_EQ(status, 0);
    const std::string details = getComponentMain()->GetDetails();
    EXPECT_EQ(details.rfind("Failed to open stream\n\tstream at <Q:\\ridurerad\\log\\\\", 0), 0u) << details;
    EXPECT_NE(details.find(")\n" + kFatal + "\n"), std::string::npos) << details;
    EXPECT_EQ(text, widenText(Ostrel::toHostLineEnds(details)));
}

TEST_F(ComponentEntry, SuccessfulRunDeletesTheEngineeringLog)
{
    ASSERT_EQ(DllMain(nullptr, DLL_PROCESS_ATTACH, nullptr), TRUE);
    auto* file = dynamic_cast<ComponentLogger::EngineeringLog*>(getComponentMain()->Logger().engineeringLog());
    ASSERT_NE(file, nullptr);
    const std::string path = file->getPath();
    ASSERT_EQ(path.rfind("C:\\ridurerad\\log\\\\", 0), 0u) << path;
    const std::u16string widePath(path.begin(), path.end());
    EXPECT_NE(GetFileAttributesW(widePath.c_str()), INVALID_FILE_ATTRIBUTES);

    int status = -1;
    install(status);
    EXPECT_EQ(status, 3);
    EXPECT_EQ(GetFileAttributesW(widePath.c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_NE(hostHistory().find("Deleting engineering log file on successful completion"), std::string::npos);
}

TEST_F(ComponentEntry, LogFailureDuringTheRunEndsAsFatalErrorInsideTheExport)
{
    ASSERT_EQ(DllMain(nullptr, DLL_PROCESS_ATTACH, nullptr), TRUE);
    // Replace the log folder by a file: the engineering log can neither be
    // written nor reopened from here on.
    const std::string folder = plat::toHostPath(u"C:\\ridurerad\\log");
    ASSERT_FALSE(folder.empty());
    std::filesystem::remove_all(folder);
    std::ofstream(folder) << "in the way";

    int status = -1;
    const std::u16string text = install(status);
    EXPECT_EQ(status, 0);
    const std::string details = getComponentMain()->GetDetails();
    EXPECT_NE(details.find("Failed to write to stream"), std::string::npos) << details;
    EXPECT_EQ(text, widenText(Ostrel::toHostLineEnds(details)));
}

TEST_F(ComponentEntry, HelpEndsStartUpAndReportsNotAttempted)
{
    plat::test::setCommandLine(u"C:\\Kestrum\\kestrum_host.exe /?");
    ASSERT_EQ(DllMain(nullptr, DLL_PROCESS_ATTACH, nullptr), TRUE);
    EXPECT_FALSE(getComponentMain()->IsInitialized());
    EXPECT_EQ(getComponentMain()->GetExitStatus(), 10);

    int status = -1;
    const std::u16string text = install(status);
    EXPECT_EQ(status, 3);
    const std::string details = getComponentMain()->GetDetails();
    EXPECT_EQ(details.substr(details.size() - kNotAttempted.size() - 1), kNotAttempted + "\n") << details;
}

TEST_F(ComponentEntry, VerboseLogOptionKeepsTheEngineeringLog)
{
    plat::test::setCommandLine(u"C:\\Kestrum\\kestrum_host.exe /verbose_log");
    ASSERT_EQ(DllMain(nullptr, DLL_PROCESS_ATTACH, nullptr), TRUE);
    ASSERT_TRUE(getComponentMain()->IsInitialized());
    auto* file = dynamic_cast<ComponentLogger::EngineeringLog*>(getComponentMain()->Logger().engineeringLog());
    ASSERT_NE(file, nullptr);
    const std::string path = file->getPath();

    int status = -1;
    install(status);
    EXPECT_EQ(status, 3);
    const std::u16string widePath(path.begin(), path.end());
    const std::string log = installertest::readFile(widePath);
    EXPECT_NE(log.find("Internal Exit Status: 2\r\n"), std::string::npos) << log;
    EXPECT_NE(log.find("See log at " + path + "\r\n"), std::string::npos) << log;
    EXPECT_NE(hostHistory().find("See log at " + path + "\r\n"), std::string::npos);
}

TEST_F(ComponentEntry, UnloadWithoutInstallStillCleansUp)
{
    ASSERT_EQ(DllMain(nullptr, DLL_PROCESS_ATTACH, nullptr), TRUE);
    auto* file = dynamic_cast<ComponentLogger::EngineeringLog*>(getComponentMain()->Logger().engineeringLog());
    ASSERT_NE(file, nullptr);
    const std::string path = file->getPath();
    ASSERT_EQ(DllMain(nullptr, DLL_PROCESS_DETACH, nullptr), TRUE);

    // Nothing ended the run: internal 0 maps to success, so the engineering
    // log was closed and deleted, which the component log records.
    const std::u16string widePath(path.begin(), path.end());
    EXPECT_EQ(GetFileAttributesW(widePath.c_str()), INVALID_FILE_ATTRIBUTES);
    const std::string componentLog = installertest::readFile(u"C:\\ridurerad\\log\\brlsetup.log");
    EXPECT_NE(componentLog.find("Deleting engineering log file on successful completion"), std::string::npos)
        << componentLog;
}

TEST_F(ComponentEntry, HostLogTextReachesTheComponentLogLiterally)
{
    ASSERT_EQ(DllMain(nullptr, DLL_PROCESS_ATTACH, nullptr), TRUE);
    // Format directives in the text are written as they stand.
    componentLogCallback(u"50% done %s %n %d\r\n");
    ASSERT_EQ(DllMain(nullptr, DLL_PROCESS_DETACH, nullptr), TRUE);
    const std::string componentLog = installertest::readFile(u"C:\\ridurerad\\log\\brlsetup.log");
    EXPECT_NE(componentLog.find("50% done %s %n %d\r\n"), std::string::npos) << componentLog;
}

TEST_F(ComponentEntry, UnloadDeletesTheStorageInterfaceObject)
{
    ASSERT_EQ(DllMain(nullptr, DLL_PROCESS_ATTACH, nullptr), TRUE);
    hal::StorageApiInterface* storage = getStorageInterfaceObject();
    ASSERT_NE(storage, nullptr);
    EXPECT_EQ(getStorageInterfaceObject(), storage);
    // The machine has no storage: no device, and a command to a device that
    // is not there fails.
    EXPECT_TRUE(storage->getDeviceIds("", "").empty());
    uint32_t size = 95;
    uint8_t inquiry[95] = {};
    EXPECT_FALSE(storage->SCSI_Inquiry("1", inquiry, size));

    ASSERT_EQ(DllMain(nullptr, DLL_PROCESS_DETACH, nullptr), TRUE);
    EXPECT_EQ(storageInterfaceObject(), nullptr);
}

TEST_F(ComponentEntry, PropertiesAnsweredThroughTheExport)
{
    ASSERT_EQ(DllMain(nullptr, DLL_PROCESS_ATTACH, nullptr), TRUE);
    void* language = const_cast<char16_t*>(u"en");
    for (UINT id : {6u, 7u, 8u}) {
        uint32_t cell = 0;
        EXPECT_EQ(GetProperty(id, &cell, sizeof cell, language), 1) << id;
        EXPECT_EQ(cell, 1u) << id;
    }
    for (UINT id : {0u, 10u}) {
        uint32_t cell = 7;
        EXPECT_EQ(GetProperty(id, &cell, sizeof cell, language), 0) << id;
        EXPECT_EQ(cell, 7u) << id;
    }

    // Candidate text: seven tabs when no controller or enclosure processor.
    WCHAR text[16] = {};
    EXPECT_EQ(GetProperty(3, text, 16, language), 1);
    EXPECT_EQ(std::u16string(text), u"\t\t\t\t\t\t\t");
    EXPECT_EQ(GetProperty(3, text, 2, language), 1);
    EXPECT_EQ(GetProperty(3, text, 1, language), 0);
    EXPECT_EQ(text[0], 0);

    // Install state with no supported device and status 0.
    InstallStatus record = {};
    EXPECT_EQ(GetProperty(5, &record, sizeof record, language), 1);
    EXPECT_EQ(record.state, 6u);
    EXPECT_EQ(GetProperty(5, nullptr, 0, language), 0);
    EXPECT_EQ(count(getComponentMain()->GetDetails(), "No supported devices to flash\n"), 1u);
}

TEST(HostText, CopyIntoHostBuffer)
{
    struct Case {
        const char* name;
        std::string details;
        DWORD size;
        std::u16string expected;  // buffer contents up to and including the terminator
        size_t copied;
    };
    const Case cases[] = {
        {"cut to size", "0123456789", 5, std::u16string(u"0123") + u'\0', 4},
        {"fits", "0123456789", 11, std::u16string(u"0123456789") + u'\0', 10},
        {"empty", "", 4, std::u16string(1, u'\0'), 0},
        {"line feed", "abcd\n", 16, std::u16string(u"abcd\r\n") + u'\0', 6},
        {"carriage return kept", "a\r\nb\n", 16, std::u16string(u"a\r\nb\r\n") + u'\0', 6},
        {"size one", "abc", 1, std::u16string(1, u'\0'), 0},
    };
    for (const Case& c : cases) {
        std::u16string buffer(20, u'#');
        const size_t copied = Ostrel::copyToHostBuffer(widenText(Ostrel::toHostLineEnds(c.details)),
                                                       buffer.data(), c.size);
        EXPECT_EQ(copied, c.copied) << c.name;
        EXPECT_EQ(buffer.substr(0, c.expected.size()), c.expected) << c.name;
        EXPECT_EQ(buffer[c.expected.size()], u'#') << c.name << ": wrote past the terminator";
    }

    std::u16string untouched(4, u'#');
    EXPECT_EQ(Ostrel::copyToHostBuffer(u"abc", untouched.data(), 0), 0u);
    EXPECT_EQ(untouched, u"####");
    EXPECT_EQ(Ostrel::copyToHostBuffer(u"abc", nullptr, 8), 0u);
    EXPECT_EQ(widenText("\xe9"), std::u16string(1, u'\u00e9'));
}

} // namespace
