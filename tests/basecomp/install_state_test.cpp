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

namespace {

using basecomptest::TestComponent;
using installertest::writeFile;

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
    ASSERT_TRUE(basecomptest::useDevices({{"PCI\\VEN_1590&DEV_0001\\1", {"PCI\\VEN_1590&DEV_0001"}, "1.0"}}));
    TestComponent component;
    component.BuildPnPDeviceList(false);
    EXPECT_EQ(component.IsHardwarePresent(), 1);
    component.AddSupportedDevice(u"PCI\\VEN_1590&DEV_0009");
    EXPECT_EQ(component.IsHardwarePresent(), 0);
    component.AddSupportedDevice(u"pci\\ven_1590&dev_0001");
    EXPECT_EQ(component.IsHardwarePresent(), 1);
}

TEST_F(InstallState, TheBaseMayAlwaysInstall)
{
    TestComponent component;
    WCHAR text[8] = {u'x', 0};
    EXPECT_EQ(component.CanInstall(text, 8, u"en"), 1);
    EXPECT_EQ(std::u16string(text), u"x");
}

class InstalledVersion : public describedtest::DescribedMachine {};

TEST_F(InstalledVersion, ComparesTheFileVersionWithThePackageVersion)
{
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
        writeFile(u"C:\\ZK1.xml", c.packageVersion == nullptr
                                      ? std::string("<brl_package/>")
                                      : std::string("<brl_package><version value=\"") + c.packageVersion +
                                            "\"/></brl_package>");
        TestComponent component;
        ASSERT_EQ(component.ReadPackageDefinition(u"ZK1.xml"), 0);
        component.SetInstalledFilePath(c.installed);
        EXPECT_EQ(component.CompareInstalledVersion(), c.answer)
            << (c.packageVersion == nullptr ? "none" : c.packageVersion) << " " << basecomptest::narrow(c.installed);
    }
}

} // namespace
