// The base's install-state checks: disk space, hardware presence, the
// installed version against the package's, and its install permission.
#include <gtest/gtest.h>

#include <string>

#include "Source/basecomp/BaseComponent.h"
#include "component_fixture.h"
#include "device_nodes.h"
#include "installer/startup_fixture.h"
#include "platform/described_machine.h"
#include "platform/file.h"
#include "platform/newdev_testing.h"
#include "platform/shell_execute.h"
#include "platform/shell_execute_testing.h"

namespace {

using basecomptest::narrow;
using basecomptest::TestComponent;
using installertest::writeFile;

// A component base whose no-overwrite switch the tests set.
class InstallingComponent : public TestComponent {
public:
    using CBaseComponent::noOverwrite_;
};

class InstallState : public basecomptest::ComponentMachine {};

TEST_F(InstallState, DiskSpaceInKilobytesOfTheVolume)
{
    TestComponent component;
    EXPECT_EQ(component.HasDiskSpace(nullptr), 1);
    component.SetRequiredDiskSpace(1);
    EXPECT_EQ(component.HasDiskSpace(nullptr), 1);
    EXPECT_EQ(component.HasDiskSpace(u"C:\\"), 1);
    component.SetRequiredDiskSpace(0x7FFFFFFF);  // about 2 TB
    EXPECT_EQ(component.HasDiskSpace(nullptr), 0);
    component.SetRequiredDiskSpace(1);
    // A volume that cannot be asked has no space.
    EXPECT_EQ(component.HasDiskSpace(u"Q:\\"), 0);
}

TEST_F(InstallState, HardwarePresentWhenNoneListedOrOneFound)
{
    // Makes the machine show one present device, which carries the hardware ID
    // PCI\VEN_1590&DEV_0001 and whose last value is "1.0"; the component's presence checks look in
    // this list.
    ASSERT_TRUE(basecomptest::useDevices({{"PCI\\VEN_1590&DEV_0001\\1", {"PCI\\VEN_1590&DEV_0001"}, "1.0"}}));
    TestComponent component;
    // Presence is judged against the device list built here, so this call must come before
    // IsHardwarePresent.
    component.BuildPnPDeviceList(false);
    // With no supported devices listed, the answer is 1 (present).
    EXPECT_EQ(component.IsHardwarePresent(), 1);
    component.AddSupportedDevice(u"PCI\\VEN_1590&DEV_0009");
    // A listed device that is not on the machine gives 0.
    EXPECT_EQ(component.IsHardwarePresent(), 0);
    // The lowercase spelling still matches the present device, so the comparison ignores case, and
    // one matching device is enough.
    component.AddSupportedDevice(u"pci\\ven_1590&dev_0001");
    EXPECT_EQ(component.IsHardwarePresent(), 1);
}

TEST_F(InstallState, TheBaseMayAlwaysInstall)
{
    TestComponent component;
    // The buffer starts as "x", so the check after the call shows that CanInstall leaves the text
    // alone.
    WCHAR text[8] = {u'x', 0};
    EXPECT_EQ(component.CanInstall(text, 8, u"en"), 1);
    EXPECT_EQ(std::u16string(text), u"x");
}

TEST_F(InstallState, StatusOfAbsentHardwareUnsupportedSystemOrSmallRecord)
{
    InstallStatus status{};
    // A sentinel value: if it is unchanged after the call below, no write took place.
    status.state = 99;
    TestComponent component;
    // A record one byte smaller than InstallStatus is refused with 0.
    EXPECT_EQ(component.GetInstallStatus(&status, sizeof status - 1, u"en"), 0);
    EXPECT_EQ(status.state, 99u);

    // Not installed: no INF and no installed file.
    component.AddSupportedDevice(u"PCI\\VEN_1590&DEV_0077");
    // The 'x' lets the next checks show that the text is cleared to empty, not left as it was.
    status.text[0] = u'x';
    EXPECT_EQ(component.GetInstallStatus(&status, sizeof status, u"en"), 1);
    EXPECT_EQ(status.state, 6u);
    EXPECT_EQ(narrow(status.text), "");

    // Running on a system the package does not list.
    OSDescription os{};
    // Lists a single supported system named "nt" with major version 3, which the machine does not
    // match; once any system is listed, a mismatch gives state 7.
    std::u16string(u"nt").copy(os.szOSName, 2);
    os.nMajor = 3;
    os.nMinor = -1;
    os.nServicePack = -1;
    os.nEdition = 0xFFFF;
    component.AddSupportedOS(os);
    // The language argument "fr" selects the French message, which ends in CRLF.
    EXPECT_EQ(component.GetInstallStatus(&status, sizeof status, u"fr"), 1);
    EXPECT_EQ(status.state, 7u);
    EXPECT_EQ(std::u16string(status.text), u"Le syst\u00e8me d'exploitation n'est pas pris en charge\r\n");
}

class InstalledVersion : public describedtest::DescribedMachine {};

TEST_F(InstalledVersion, ComparesTheFileVersionWithThePackageVersion)
{
    // Only a.sys, b.sys and c.sys get file versions here; plain.sys is written below with no
    // version, and absent.sys is never written.
    use(machine({{"files", describedtest::json::array({{{"path", "C:\\Drivers\\a.sys"}, {"fileVersion", "2.10.0.0"}},
                                                       {{"path", "C:\\Drivers\\b.sys"}, {"fileVersion", "1.99.0.0"}},
                                                       {{"path", "C:\\Drivers\\c.sys"}, {"fileVersion", "2.10.3.4"}}})}}));
    ASSERT_TRUE(CreateDirectoryW(u"C:\\Drivers", nullptr));
    for (const char16_t* file : {u"C:\\Drivers\\a.sys", u"C:\\Drivers\\b.sys", u"C:\\Drivers\\c.sys",
                                 u"C:\\Drivers\\plain.sys"}) {
        writeFile(file, "driver");
    }
    struct Case {
        const char* packageVersion;  // null: no version element
        const char16_t* installed;
        int answer;
    } cases[] = {
        {"2.10", u"C:\\Drivers\\a.sys", 1},       {"2", u"C:\\Drivers\\b.sys", 0},
        {"1.5", u"C:\\Drivers\\a.sys", 2},        {"2.10.0.1", u"C:\\Drivers\\a.sys", 0},
        {"2.10.3.4", u"C:\\Drivers\\c.sys", 1},   {"2.10.3", u"C:\\Drivers\\c.sys", 2},
        {"2.10", u"C:\\Drivers\\plain.sys", 0},   {"1.0", u"C:\\Drivers\\absent.sys", 0},
        {nullptr, u"C:\\Drivers\\a.sys", 0},
    };
    for (const Case& c : cases) {
        // The package file is rewritten each round at the drive root; the relative name "ZK1.xml"
        // below is found there.
        writeFile(u"C:\\ZK1.xml", c.packageVersion == nullptr
                                      ? std::string("<brl_package/>")
                                      : std::string("<brl_package><version value=\"") + c.packageVersion +
                                            "\"/></brl_package>");
        // A fresh component is made each round, so the package version and installed path of one
        // case never carry into the next.
        TestComponent component;
        ASSERT_EQ(component.ReadPackageDefinition(u"ZK1.xml"), 0);
        component.SetInstalledFilePath(c.installed);
        EXPECT_EQ(component.CompareInstalledVersion(), c.answer)
            << (c.packageVersion == nullptr ? "none" : c.packageVersion) << " " << basecomptest::narrow(c.installed);
        // No devices listed counts as present hardware; the installed file
        // tells whether the component is installed.
        InstallStatus status{};
        ASSERT_EQ(component.GetInstallStatus(&status, sizeof status, u"en"), 1);
        const bool installed = std::u16string(c.installed) != u"C:\\Drivers\\absent.sys";
        // Maps each case to the expected state: 5 for a missing file, 1 for equal, 3 for installed
        // newer, and 2 otherwise.
        EXPECT_EQ(status.state, !installed ? 5u : c.answer == 1 ? 1u : c.answer == 2 ? 3u : 2u)
            << basecomptest::narrow(c.installed);
    }
}

class BaseInstall : public basecomptest::ComponentMachine {
protected:
    void SetUp() override
    {
        ComponentMachine::SetUp();
        ASSERT_TRUE(basecomptest::useDevices({{"PCI\\VEN_1590&DEV_0001\\1", {"PCI\\VEN_1590&DEV_0001"}, "1.0"}}));
        // The package folder is the drive's root: module and current directory.
        writeFile(u"C:\\kdrv.inf", "[Version]\r\nSignature=\"$Windows NT$\"\r\n"
                                   "[Kdrv_Inst.Services]\r\nAddService=kdrv,2,Kdrv_Service\r\n");
        ASSERT_TRUE(CreateDirectoryW(u"C:\\Tools", nullptr));
        // This folder must exist because PnP installs point the driver update at a copy of the INF
        // under C:\RIDURERAD\pnpdrvs.
        ASSERT_TRUE(CreateDirectoryW(u"C:\\RIDURERAD", nullptr));
        writeFile(u"C:\\Tools\\setup.exe", "program");
    }
    // install.xml of a package of the type, with its program to open.
    static void writeInstallXml(const char* type, const char* program)
    {
        // DefaultDir and the program path use %systemdrive%, which the install expands to C:
        // before opening the program.
        writeFile(u"C:\\install.xml", std::string("<brl_install><inf_information><inf_file filename=\"kdrv.inf\" type=\"") +
                                           type + "\"/></inf_information><ShellExecute><ShellExecute_Info file=\"" +
                                           program + "\" DefaultDir=\"%systemdrive%\\Tools\"/></ShellExecute></brl_install>");
    }
};

TEST_F(BaseInstall, PnPPackageUpdatesItsDevicesThenOpensTheInstallXmlProgram)
{
    writeInstallXml("pnp", "%systemdrive%\\Tools\\setup.exe");
    InstallingComponent component;
    ASSERT_EQ(component.ReadInstallXml(u"install.xml"), 0);
    component.AddSupportedDevice(u"PCI\\VEN_1590&DEV_0001");
    // DEV_0077 is not present, so only DEV_0001 gets a driver update, hence the size of 1 below.
    component.AddSupportedDevice(u"PCI\\VEN_1590&DEV_0077");
    component.BuildPnPDeviceList(false);
    WCHAR message[64] = {};
    EXPECT_EQ(component.Install(0, nullptr, message, 64, u"en"), 1);
    EXPECT_EQ(narrow(message), "");
    const auto updates = plat::test::driverUpdates();
    ASSERT_EQ(updates.size(), 1u);
    EXPECT_EQ(narrow(updates[0].hardwareId), "PCI\\VEN_1590&DEV_0001");
    // The update uses the copied INF, not C:\kdrv.inf itself.
    EXPECT_EQ(narrow(updates[0].infPath), "C:\\RIDURERAD\\pnpdrvs\\kdrv.inf");
    const auto executions = plat::test::shellExecutions();
    ASSERT_EQ(executions.size(), 1u);
    EXPECT_EQ(narrow(executions[0].verb), "open");
    // The program is opened with %systemdrive% expanded, in its DefaultDir, with a hidden window.
    EXPECT_EQ(narrow(executions[0].file), "C:\\Tools\\setup.exe");
    EXPECT_EQ(narrow(executions[0].directory), "C:\\Tools");
    EXPECT_EQ(executions[0].showCommand, SW_HIDE);

    // Once a reboot is required, a successful install answers 2 instead of 1.
    component.SetRebootRequired(1);
    EXPECT_EQ(component.Install(0, nullptr, message, 64, u"en"), 2);
}

TEST_F(BaseInstall, FailuresPutTheirMessageCutToTheBuffer)
{
    struct Case {
        const char* name;
        const char* type;  // null: no install.xml
        const char* program;
        bool devices;
        const WCHAR* language;
        int answer;
        const char* message;
    } cases[] = {
        {"UnknownType", nullptr, "", true, u"fr", 0, "Unknown INF file type -- installation will not continue."},
        {"NoSupportedDevices", "pnp", "", false, u"fr", 0, "No supported devices were specified."},
        {"NoDevicePresent", "pnp", "", true, u"en", 0, nullptr},
        {"ProgramMissing", "pnp", "%systemdrive%\\Tools\\absent.exe", true, u"en", 0, nullptr},
    };
    for (const Case& c : cases) {
        // The machine is reset before SetUp runs again; without this, CreateDirectoryW in SetUp
        // fails on folders that already exist and the ASSERT stops the test.
        plat::test::resetMachine();
        SetUp();
        InstallingComponent component;
        if (c.type != nullptr) {
            writeInstallXml(c.type, c.program);
            ASSERT_EQ(component.ReadInstallXml(u"install.xml"), 0) << c.name;
        }
        if (c.devices) {
            component.AddSupportedDevice(std::string(c.name) == "NoDevicePresent" ? u"PCI\\VEN_1590&DEV_0077"
                                                                                  : u"PCI\\VEN_1590&DEV_0001");
        }
        component.BuildPnPDeviceList(false);
        WCHAR message[128] = {};
        EXPECT_EQ(component.Install(0, nullptr, message, 128, c.language), c.answer) << c.name;
        if (c.message != nullptr) {
            EXPECT_EQ(narrow(message), c.message) << c.name;
        } else {
            // These cases are only required to leave some message, whatever its wording.
            EXPECT_FALSE(narrow(message).empty()) << c.name;
        }
        // An 8-character buffer holds 7 characters of the message plus the terminator, so every
        // failure message is cut to fit.
        WCHAR shortMessage[8] = {};
        component.Install(0, nullptr, shortMessage, 8, c.language);
        EXPECT_EQ(narrow(shortMessage).size(), 7u) << c.name;
    }
}

TEST_F(BaseInstall, NoOverwriteLeavesDevicesOfAnotherService)
{
    writeInstallXml("pnp", "");
    ASSERT_TRUE(CreateDirectoryW(u"C:\\Windows\\INF", nullptr));
    // In "KDRV" the case differs from the package's kdrv, so the service comparison is expected to
    // ignore case.
    for (const char* service : {"other", "KDRV"}) {
        // The present device runs the service "drv"; its INF names the
        // service its driver installs.
        writeFile(u"C:\\Windows\\INF\\drv.inf", std::string("[Version]\r\nSignature=\"$Windows NT$\"\r\n"
                                                              "[Drv.Services]\r\nAddService=") +
                                                      service + ",2,S\r\n");
        InstallingComponent component;
        ASSERT_EQ(component.ReadInstallXml(u"install.xml"), 0);
        // The switch is set after ReadInstallXml and before the install, which is the only point
        // where it is read.
        component.noOverwrite_ = 1;
        component.AddSupportedDevice(u"PCI\\VEN_1590&DEV_0001");
        component.BuildPnPDeviceList(false);
        // The machine is not reset between rounds, so driver updates pile up; the count is taken
        // as a difference from here.
        const size_t before = plat::test::driverUpdates().size();
        WCHAR message[64] = {};
        // With the switch on, a device whose INF names another service is skipped rather than
        // failed: the answer is 1 either way, and only the KDRV round adds an update.
        EXPECT_EQ(component.InstallPnPDrivers(0, nullptr, message, 64, u"en"), 1) << service;
        EXPECT_EQ(plat::test::driverUpdates().size() - before, std::string(service) == "KDRV" ? 1u : 0u) << service;
    }
}

} // namespace
