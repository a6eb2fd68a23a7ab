// The component base: property answers 1 to 9 from its package definition,
// the hand-over of the host's log, start-up with and without package files,
// the present-device list and the localized messages.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "Source/basecomp/BaseComponent.h"
#include "Source/basecomp/LocalizedMessages.h"
#include "component_fixture.h"
#include "device_nodes.h"
#include "installer/startup_fixture.h"
#include "platform/described_machine.h"
#include "platform/environment.h"
#include "platform/file.h"

namespace {

using basecomptest::narrow;
using installertest::readFile;
using basecomptest::TestComponent;
using installertest::writeFile;

// A path counts as existing when its attributes can be read.
bool exists(const std::u16string& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// The log folder, "%systemdrive%\ridurerad\log\".
std::u16string logFolder() {
    WCHAR folder[MAX_PATH] = {};
    // Expands %systemdrive% into a buffer of MAX_PATH characters.
    ExpandEnvironmentStringsW(u"%systemdrive%\\ridurerad\\log\\", folder, MAX_PATH);
    return folder;
}

// The package definition that most tests write as C:\ZK100234.xml: English and French names, an
// English description, version 1.00 and silent installation off.
const char* const kPackage =
    "<?xml version=\"1.0\"?>\n"
    "<brl_package>\n"
    "  <filename>ZK100234.xml</filename>\n"
    "  <version value=\"1.00\"/>\n"
    "  <name>\n"
    "    <name_xlate lang=\"en\">Drive Firmware</name_xlate>\n"
    "    <name_xlate lang=\"fr\">Micrologiciel</name_xlate>\n"
    "  </name>\n"
    "  <description>\n"
    "    <description_xlate lang=\"en\"><![CDATA[Updates the drives.]]></description_xlate>\n"
    "  </description>\n"
    "  <installation><install><install_caps silent=\"no\"/></install></installation>\n"
    "</brl_package>\n";

class BaseComponent : public basecomptest::ComponentMachine {};

TEST_F(BaseComponent, AnswersPropertiesFromThePackageDefinition) {
    writeFile(u"C:\\ZK100234.xml", kPackage);
    TestComponent component;
    // Initialise answers 1 once it has read the package definition written above.
    ASSERT_EQ(component.Initialise(), 1);

    struct Case {
        DWORD id;
        const char16_t* language;
        DWORD length;
        int answer;
        const char16_t* text;  // what the buffer then holds; null: untouched
    };
    // Lengths count characters including the terminating zero, so the 14-character "Drive
    // Firmware" fails at 14 and fits at 15. Languages match without regard to case, a language
    // with no text falls back to English, and ids 0, 5 and 10 have no answer.
    const Case cases[] = {
        {1, u"en", 64, 1, u"Drive Firmware"},
        {1, u"FR", 64, 1, u"Micrologiciel"},
        {1, u"de", 64, 1, u"Drive Firmware"},  // no German name: English
        {1, u"en", 14, 0, nullptr},            // exactly as long as the name: no room for its end
        {1, u"en", 15, 1, u"Drive Firmware"},
        {2, u"ja", 64, 1, u"Updates the drives."},
        {3, u"en", 64, 0, nullptr},  // the installed file has no version
        {4, u"en", 64, 1, u"1.00"},
        {4, u"en", 4, 0, nullptr},
        {5, u"en", 64, 0, nullptr},
        {0, u"en", 64, 0, nullptr},
        {10, u"en", 64, 0, nullptr},
    };
    for (const Case& c : cases) {
        // Each buffer starts as 64 '#' characters, so the test can show that a failed answer wrote
        // nothing.
        std::vector<WCHAR> buffer(64, u'#');
        EXPECT_EQ(component.GetProperty(c.id, buffer.data(), c.length, c.language), c.answer)
            << c.id << " " << narrow(c.language) << " " << c.length;
        if (c.text != nullptr) {
            EXPECT_EQ(narrow(buffer.data()), narrow(c.text)) << c.id;
        } else {
            EXPECT_EQ(buffer, std::vector<WCHAR>(64, u'#')) << c.id << " " << c.length;
        }
    }

    // 6 and 7 both the silent-capable flag, 8 always 1.
    for (const auto& [id, value] : {std::pair<DWORD, uint32_t>{6, 0}, {7, 0}, {8, 1}}) {
        // The cell starts at 7 so the test can see that the answer overwrote it.
        uint32_t cell = 7;
        EXPECT_EQ(component.GetProperty(id, &cell, sizeof cell, u"en"), 1) << id;
        EXPECT_EQ(cell, value) << id;
    }
    // Setting the flag directly shows that property 7 follows silentCapable_.
    component.silentCapable_ = 1;
    uint32_t cell = 7;
    EXPECT_EQ(component.GetProperty(7, &cell, sizeof cell, u"en"), 1);
    EXPECT_EQ(cell, 1u);

    // No buffer, no answer, for every identifier.
    const CCmpLog* log = component.GetLog();
    // A null buffer fails even for id 9, and the component keeps the log it had.
    for (DWORD id = 1; id <= 9; ++id) {
        EXPECT_EQ(component.GetProperty(id, nullptr, 64, u"en"), 0) << id;
    }
    EXPECT_EQ(component.GetLog(), log);
}

TEST_F(BaseComponent, WithoutPackageFilesStartsButAnswersNoTexts) {
    // A description whose top element is not brl_package is no package definition.
    writeFile(u"C:\\ZK1.xml", "<component><name><name_xlate lang=\"en\">N</name_xlate></name></component>");
    TestComponent component;
    EXPECT_EQ(component.Initialise(), 1);
    // Without a package definition the install type stays -1, and the name, description and
    // version ids answer 0.
    EXPECT_EQ(component.installType_, -1);
    for (DWORD id : {1u, 2u, 4u}) {
        WCHAR buffer[64] = {};
        EXPECT_EQ(component.GetProperty(id, buffer, 64, u"en"), 0) << id;
    }
    const std::string log = readFile(logFolder() + u"brlsetup.log");
    EXPECT_EQ(log, "");  // every start-up line is a verbose one
}

TEST_F(BaseComponent, BrokenInstallXmlFailsStartUp) {
    writeFile(u"C:\\ZK100234.xml", kPackage);
    // install.xml holds unclosed elements, so reading it fails and Initialise answers 0.
    writeFile(u"C:\\install.xml", "<brl_install><inf_information>");
    // /VERBOSE_LOG on the command line turns on the verbose log whose file this test reads.
    plat::test::setCommandLine(u"C:\\Kestrum\\kestrum_host.exe /VERBOSE_LOG");
    TestComponent component;
    EXPECT_EQ(component.Initialise(), 0);
    const std::u16string verbose =
        std::u16string(component.GetLog()->GetVerboseLogDirectory()) + component.GetLog()->GetVerboseLogName();
    // The log is closed before its file is read.
    component.GetLog()->Close();
    const std::string log = readFile(verbose);
    // Each step and its outcome are searched for separately, and the failure line carries a
    // BaseComponent.cpp location.
    EXPECT_NE(log.find("Locating package definition file ... "), std::string::npos) << log;
    EXPECT_NE(log.find("    - Reading package definition file ZK100234.xml... "), std::string::npos) << log;
    EXPECT_NE(log.find("Checking for install.xml... "), std::string::npos) << log;
    EXPECT_NE(log.find("Found.\r\n"), std::string::npos) << log;
    EXPECT_NE(log.find("    - Reading installer XML install.xml... "), std::string::npos) << log;
    EXPECT_NE(log.find("Failed!\r\n"), std::string::npos) << log;
    EXPECT_NE(log.find("BaseComponent.cpp["), std::string::npos) << log;
}

TEST_F(BaseComponent, HostLogIsAdoptedOnlyInVerboseMode) {
    writeFile(u"C:\\ZK100234.xml", kPackage);
    {
        TestComponent quiet;
        ASSERT_EQ(quiet.Initialise(), 1);
        // Without verbose mode, a host log handed over as property 9 is accepted but not adopted.
        CCmpLog host(nullptr, nullptr);
        EXPECT_EQ(quiet.GetProperty(9, &host, sizeof host, u"en"), 1);
        EXPECT_NE(quiet.GetLog(), &host);
    }

    // The switch is given here in lower case and still turns verbose mode on.
    plat::test::setCommandLine(u"C:\\Kestrum\\kestrum_host.exe /verbose_log");
    // The host's log is opened and written before the component starts, then handed over. It is
    // deleted only after the component is gone, because the component leaves it to the host.
    auto* host = new CCmpLog(nullptr, nullptr);
    host->SetVerbose(1);
    ASSERT_EQ(host->Open(), 0u);
    host->Log(2, 0, __FILE__, __LINE__, "host line\r\n");
    const std::u16string hostVerbose = std::u16string(host->GetVerboseLogDirectory()) + host->GetVerboseLogName();
    {
        TestComponent component;
        ASSERT_EQ(component.Initialise(), 1);
        const std::u16string own =
            std::u16string(component.GetLog()->GetVerboseLogDirectory()) + component.GetLog()->GetVerboseLogName();
        EXPECT_EQ(component.GetProperty(9, host, sizeof *host, u"en"), 1);
        EXPECT_EQ(component.GetLog(), host);
        // After the hand-over, neither the component's own verbose file nor the host's first one
        // exists, and the host's log goes by the package file's name plus ".exe.log".
        EXPECT_FALSE(exists(own));
        EXPECT_FALSE(exists(hostVerbose));
        EXPECT_EQ(narrow(host->GetVerboseLogName()), "ZK100234.xml.exe.log");
        component.GetLog()->Log(2, 0, __FILE__, __LINE__, "component line after the hand-over\r\n");
    }
    // The component leaves the host's log to the host.
    host->Log(2, 0, __FILE__, __LINE__, "host line after unloading\r\n");
    host->Close();
    delete host;
    // This one file must hold, in order, the host's first line, the component's start-up lines,
    // the component's line after the hand-over, and the host's last line.
    const std::string log = readFile(logFolder() + u"ZK100234.xml.exe.log");
    const size_t hostLine = log.find("host line\r\n");
    // "/no_overwrite ABSENT" marks the component's start-up lines.
    const size_t startUp = log.find("/no_overwrite ABSENT");
    const size_t after = log.find("component line after the hand-over\r\n");
    const size_t last = log.find("host line after unloading\r\n");
    ASSERT_NE(hostLine, std::string::npos) << log;
    ASSERT_NE(startUp, std::string::npos) << log;
    EXPECT_LT(hostLine, startUp) << log;
    EXPECT_LT(startUp, after) << log;
    EXPECT_LT(after, last) << log;
}

TEST_F(BaseComponent, PresentDevicesByHardwareId) {
    // The first device lists four ids and has driver version 1.2.3.4. The second lists only an id
    // with a revision and has no driver version.
    ASSERT_TRUE(basecomptest::useDevices(
        {{"PCI\\VEN_1111&DEV_2222\\0",
          {"PCI\\VEN_1111&DEV_2222&SUBSYS_33334444&REV_01", "PCI\\VEN_1111&DEV_2222&SUBSYS_33334444",
           "PCI\\VEN_1111&DEV_2222&CC_0104", "PCI\\VEN_1111&DEV_2222"},
          "1.2.3.4"},
         {"PCI\\VEN_1111&DEV_5555\\0", {"PCI\\VEN_1111&DEV_5555&REV_02"}, std::nullopt}}));

    TestComponent component;
    PnPDeviceEntry found;
    // The lower-case query finds the first device, and the answer holds the upper-case id it
    // matched and the device's driver version.
    EXPECT_EQ(component.FindPresentDevice(u"pci\\ven_1111&dev_2222", &found), 1);
    EXPECT_EQ(narrow(found.hardwareId), "PCI\\VEN_1111&DEV_2222");
    EXPECT_EQ(narrow(found.device.DriverVersionText()), "1.2.3.4");
    // Every id without a revision or class code: two of the controller's.
    EXPECT_EQ(component.presentDevices_.size(), 2u);
    // An id with a revision is never kept, so asking for it finds nothing, even with no result
    // pointer.
    EXPECT_EQ(component.FindPresentDevice(u"PCI\\VEN_1111&DEV_5555&REV_02", nullptr), 0);

    // Only the first id of each device counts.
    EXPECT_EQ(component.CountMatchingDevices(u"ven_1111"), 2);
    // "REV_0" is part of both devices' first ids, but "CC_0104" appears only in the first device's
    // third id.
    EXPECT_EQ(component.CountMatchingDevices(u"REV_0"), 2);
    EXPECT_EQ(component.CountMatchingDevices(u"CC_0104"), 0);
}

class BaseComponentOnDescribedMachine : public describedtest::DescribedMachine {};

// The base's candidate text is the file version of the installed file.
TEST_F(BaseComponentOnDescribedMachine, CandidateTextIsTheInstalledFilesVersion) {
    // Only sim.sys is given a file version; plain.sys is written without one, and absent.sys is
    // never written.
    use(machine({{"files", describedtest::json::array({{{"path", "C:\\Drivers\\sim.sys"}, {"fileVersion", "6.4.0.64"}}})}}));
    ASSERT_TRUE(CreateDirectoryW(u"C:\\Drivers", nullptr));
    writeFile(u"C:\\Drivers\\sim.sys", "driver");
    writeFile(u"C:\\Drivers\\plain.sys", "driver");
    struct Case {
        const char* key;
        int answer;
        const char16_t* text;
    };
    for (const Case& c : {Case{"sim.sys", 1, u"6.4.0.64"}, Case{"plain.sys", 0, u""}, Case{"absent.sys", 0, u""}}) {
        // Each case rewrites the definition with one software key expected in C:\Drivers.
        writeFile(u"C:\\ZK1.xml", std::string("<brl_package><sw_keys><sw_keys_and><sw_key name=\"") + c.key +
                                       "\"><sw_key_expectedpath>C:\\Drivers</sw_key_expectedpath></sw_key>"
                                       "</sw_keys_and></sw_keys></brl_package>");
        TestComponent component;
        // ReadPackageDefinition answers 0 here for every key, whether or not its file is found.
        ASSERT_EQ(component.ReadPackageDefinition(u"ZK1.xml"), 0) << c.key;
        WCHAR text[16] = {};
        EXPECT_EQ(component.GetProperty(3, text, 16, u"en"), c.answer) << c.key;
        EXPECT_EQ(narrow(text), narrow(c.text)) << c.key;
        EXPECT_EQ(component.GetProperty(3, text, 8, u"en"), 0) << c.key;  // the text and its end need 9
    }
}

TEST(LocalizedMessages, LanguagesAndFallbacks) {
    struct Case {
        const char16_t* language;
        size_t column;
    };
    for (const Case& c : {Case{u"en", 0}, Case{u"FR", 1}, Case{u"it", 2}, Case{u"De", 3}, Case{u"es", 4},
                          Case{u"ja", 5}, Case{u"pt", 0}, Case{u"", 0}, Case{u"e", 0}, Case{u"enx", 0}}) {
        // Only the two-letter codes in the table match, without regard to case. Any other text,
        // including "pt", the empty string and "enx", falls back to column 0.
        EXPECT_EQ(GetLanguageIndex(c.language), c.column) << narrow(c.language);
    }
    // A null language also gives column 0.
    EXPECT_EQ(GetLanguageIndex(nullptr), 0u);

    EXPECT_EQ(std::u16string(GetLocalizedText(1, u"ja")), u"このOSはサポートされていません。\r\n");
    // German gets the English text of message 1, and message 8 is in English even for Japanese.
    EXPECT_EQ(std::u16string(GetLocalizedText(1, u"de")), u"The OS is not supported.\r\n");
    EXPECT_EQ(std::u16string(GetLocalizedText(8, u"ja")), u"An error occurred during the ShellExecute command.");
    // Italian repeats English but for row 7; row 8 is English everywhere.
    EXPECT_EQ(std::u16string(LocalizedMessages[0][2]), std::u16string(LocalizedMessages[0][0]));
    EXPECT_EQ(narrow(std::u16string(LocalizedMessages[7][2]).substr(0, 14)), "Installazione ");
    // Every column of row 8 holds the same text as column 0.
    for (size_t column = 0; column < LocalizedLanguageColumns; ++column) {
        EXPECT_EQ(std::u16string(LocalizedMessages[8][column]), std::u16string(LocalizedMessages[8][0]));
    }
}

} // namespace
