// The package definition and "install.xml": finding the package file,
// every value the readers store, and their result codes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Source/basecomp/BaseComponent.h"
#include "component_fixture.h"
#include "installer/startup_fixture.h"
#include "platform/file.h"
#include "platform/testing.h"

namespace {

using basecomptest::narrow;
using basecomptest::TestComponent;
using installertest::writeFile;

// Narrows each stored text for comparison with std::string lists.
std::vector<std::string> texts(const std::vector<CStr>& list) {
    std::vector<std::string> out;
    for (const CStr& text : list) {
        out.push_back(narrow(text));
    }
    return out;
}

class PackageDefinition : public basecomptest::ComponentMachine {};

TEST_F(PackageDefinition, FindsTheFirstFileWithAPackageElement) {
    TestComponent component;
    WCHAR name[MAX_PATH] = {};
    // No package file exists yet, so the search returns 0.
    EXPECT_EQ(component.FindPackageFile(name, MAX_PATH), 0);

    writeFile(u"C:\\ZK1.xml", "<component><brl_package/></component>");
    writeFile(u"C:\\zk2.xml", "<brl_package");  // does not load
    writeFile(u"C:\\ZK3.xml", "<brl_package><filename>a</filename></brl_package>");
    writeFile(u"C:\\ZK4.xml", "<brl_package/>");
    writeFile(u"C:\\AZK5.xml", "<brl_package/>");
    // A name not starting with ZK is skipped (AZK5), ZK1 has the element only nested, and zk2 does
    // not load; ZK3 is chosen even though ZK4 also qualifies.
    EXPECT_EQ(component.FindPackageFile(name, MAX_PATH), 1);
    EXPECT_EQ(narrow(name), "ZK3.xml");
    // Cut to the buffer with its terminator.
    WCHAR shortName[4] = {u'#', u'#', u'#', u'#'};
    EXPECT_EQ(component.FindPackageFile(shortName, 4), 1);
    EXPECT_EQ(narrow(shortName), "ZK3");
}

TEST_F(PackageDefinition, StoresEveryValueOfTheDefinition) {
    ASSERT_TRUE(CreateDirectoryW(u"C:\\Drivers", nullptr));
    writeFile(u"C:\\Drivers\\present.sys", "x");
    // The first key group names a missing file and the second an existing one, given with
    // %systemdrive% and no trailing backslash; the stored path is the existing one, with the
    // separator added.
    writeFile(u"C:\\ZK100234.xml",
              "<brl_package>"
              "<filename>" + std::string(140, 'f') + "</filename>"
              "<sw_keys>"
              "<sw_keys_and><sw_key name=\"absent.sys\"><sw_key_expectedpath>C:\\Drivers\\</sw_key_expectedpath>"
              "</sw_key></sw_keys_and>"
              "<sw_keys_and><sw_key name=\"present.sys\"><sw_key_expectedpath>%systemdrive%\\Drivers"
              "</sw_key_expectedpath></sw_key></sw_keys_and>"
              "</sw_keys>"
              "<installation><install><install_caps silent=\"no\"/><reboot_required value=\"YES\"/></install>"
              "</installation>"
              "<prerequisites>"
              "<required_diskspace size_kb=\"2048\"/>"
              "<supported_devices>"
              // Kept order: the first group, then the others newest first.
              "<supported_devices_and><supported_device type=\"PCI\">"
              "<supported_device_data name=\"dev\">ABCD</supported_device_data>"
              "<supported_device_data name=\"ven\">1234</supported_device_data></supported_device>"
              "<supported_device type=\"pnp\"><supported_device_data name=\"id\">IGNORED</supported_device_data>"
              "</supported_device></supported_devices_and>"
              "<supported_devices_and><supported_device type=\"pci\">"
              "<supported_device_data name=\"ven\">1234</supported_device_data></supported_device>"
              "</supported_devices_and>"
              "<supported_devices_and><supported_device type=\"pci\">"
              "<supported_device_data name=\"ven\">1234</supported_device_data>"
              "<supported_device_data name=\"dev\">ABCD</supported_device_data>"
              "<supported_device_data name=\"subven\">5678</supported_device_data>"
              "<supported_device_data name=\"subdev\">EF90</supported_device_data></supported_device>"
              "</supported_devices_and>"
              "<supported_devices_and><supported_device type=\"eisa\">"
              "<supported_device_data name=\"ID\">PNP0A03</supported_device_data></supported_device>"
              "</supported_devices_and>"
              "<supported_devices_and><supported_device type=\"Scsi\">"
              "<supported_device_data name=\"id\">SIMVEND DISK</supported_device_data></supported_device>"
              "</supported_devices_and>"
              "<supported_devices_and><supported_device type=\"pnp\">"
              "<supported_device_data name=\"id\">ROOT\\SIM</supported_device_data></supported_device>"
              "</supported_devices_and>"
              "</supported_devices>"
              "<supported_operating_systems>"
              "<supported_operating_system platform=\"nt_x86-64\"/>"
              "<supported_operating_system platform=\"nt\" major=\"10\" minor=\"0\" sr=\"2\" edition=\"CORE\"/>"
              "<supported_operating_system platform=\"nt64\" edition=\"\"/>"
              "<supported_operating_system platform=\"nt\" edition=\"workstation\"/>"
              "</supported_operating_systems>"
              "</prerequisites>"
              "</brl_package>");
    TestComponent component;
    ASSERT_EQ(component.ReadPackageDefinition(u"ZK100234.xml"), 0);

    // The 140-character file name is stored cut to 127 characters.
    EXPECT_EQ(narrow(component.packageFileName_), std::string(127, 'f'));
    EXPECT_EQ(narrow(component.installedFilePath_), "C:\\Drivers\\present.sys");
    // silent="no" gives 0 and reboot value "YES" gives 1.
    EXPECT_EQ(component.silentCapable_, 0);
    EXPECT_EQ(component.rebootRequired_, 1);
    EXPECT_EQ(component.requiredDiskSpace_, 2048);
    // Within a group only the first device counts and its type is matched in any case. A
    // vendor-only PCI entry gives empty text, eisa gives a star id, and the SCSI id goes to its
    // own list.
    EXPECT_EQ(texts(component.supportedDevices_),
              (std::vector<std::string>{"PCI\\VEN_1234&DEV_ABCD", "ROOT\\SIM", "*PNP0A03",
                                        "PCI\\VEN_1234&DEV_ABCD&SUBSYS_EF905678", ""}));
    EXPECT_EQ(texts(component.supportedScsiIds_), (std::vector<std::string>{"SIMVEND DISK"}));

    struct OS {
        std::string name;
        int32_t major, minor, servicePack;
        uint16_t edition;
    };
    std::vector<OS> systems;
    for (const OSDescription& os : component.supportedOS_) {
        systems.push_back({narrow(os.szOSName), os.nMajor, os.nMinor, os.nServicePack, os.nEdition});
    }
    // Stored as the first, the fourth, the third, then the second. A missing or empty edition
    // gives 0xFFFF, an unknown one 0, and sr becomes the service pack.
    ASSERT_EQ(systems.size(), 4u);
    const OS expected[] = {{"nt_x86-64", -1, -1, -1, 0xFFFF},
                           {"nt", -1, -1, -1, 0},
                           {"nt64", -1, -1, -1, 0xFFFF},
                           {"nt", 10, 0, 2, 0xFF0A}};
    for (size_t i = 0; i < systems.size(); ++i) {
        EXPECT_EQ(systems[i].name, expected[i].name) << i;
        EXPECT_EQ(systems[i].major, expected[i].major) << i;
        EXPECT_EQ(systems[i].minor, expected[i].minor) << i;
        EXPECT_EQ(systems[i].servicePack, expected[i].servicePack) << i;
        EXPECT_EQ(systems[i].edition, expected[i].edition) << i;
    }

    // Read once only.
    EXPECT_EQ(component.ReadPackageDefinition(u"ZK100234.xml"), 1);
    EXPECT_EQ(component.supportedOS_.size(), 4u);
}

// When no candidate exists, the first group's path and name are joined with a backslash; the
// second group has no name.
TEST_F(PackageDefinition, KeyFileWithoutAnExistingCandidateTakesTheFirst) {
    writeFile(u"C:\\ZK1.xml",
              "<brl_package><sw_keys>"
              "<sw_keys_and><sw_key name=\"one.sys\"><sw_key_expectedpath>C:\\A</sw_key_expectedpath></sw_key>"
              "</sw_keys_and>"
              "<sw_keys_and><sw_key><sw_key_expectedpath>C:\\B\\</sw_key_expectedpath></sw_key></sw_keys_and>"
              "</sw_keys></brl_package>");
    TestComponent component;
    ASSERT_EQ(component.ReadPackageDefinition(u"ZK1.xml"), 0);
    EXPECT_EQ(narrow(component.installedFilePath_), "C:\\A\\one.sys");
    // Nothing else in the definition: the initial values stay.
    EXPECT_EQ(component.silentCapable_, 1);
    EXPECT_EQ(component.requiredDiskSpace_, 0);
    EXPECT_TRUE(component.supportedDevices_.empty());
}

TEST_F(PackageDefinition, ResultCodes) {
    TestComponent component;
    // A null name gives 4 for both readers, a missing file 3, and an install.xml that does not
    // parse 5.
    EXPECT_EQ(component.ReadPackageDefinition(nullptr), 4);
    EXPECT_EQ(component.ReadInstallXml(nullptr), 4);
    EXPECT_EQ(component.ReadInstallXml(u"install.xml"), 3);
    writeFile(u"C:\\bad.xml", "<brl_install>");
    EXPECT_EQ(component.ReadInstallXml(u"bad.xml"), 5);

    // A definition that does not load still takes the component's reader.
    EXPECT_EQ(component.ReadPackageDefinition(u"ZKABSENT.xml"), 3);
    writeFile(u"C:\\ZK1.xml", "<brl_package><version value=\"2.00\"/></brl_package>");
    // Once the failed read has happened, ZK1 returns 1 and its version is never stored, so
    // GetVersion gives 0.
    EXPECT_EQ(component.ReadPackageDefinition(u"ZK1.xml"), 1);
    WCHAR version[16] = {};
    EXPECT_EQ(component.GetVersion(version, 16), 0);
}

TEST_F(PackageDefinition, InstallXmlStoresTheInfAndTheProgram) {
    struct Case {
        const char* name;
        std::string infElements;
        const char* file;
        int32_t type;
        const char* section;
        const char* service;
    };
    // type is matched in any case: virtual gives 3 and legacy 1, while an unknown or missing type
    // leaves -1. Section and service stay empty when absent, and an nt4 element alone is not read.
    const Case cases[] = {
        {"MixedCaseVirtual",
         "<inf_file filename=\"sim.inf\" type=\"ViRtUaL\" section=\"Install\" service_name=\"simsvc\"/>", "sim.inf", 3,
         "Install", "simsvc"},
        {"Legacy", "<inf_file filename=\"a.inf\" type=\"legacy\"/>", "a.inf", 1, "", ""},
        {"UnknownTypeKeepsNone", "<inf_file filename=\"a.inf\" type=\"driver\"/>", "a.inf", -1, "", ""},
        // On a system of major version 10 the plain element is the one read.
        {"PlainElementBeforeNt5", "<inf_file_nt5 filename=\"nt5.inf\" type=\"pnp\"/><inf_file filename=\"b.inf\"/>",
         "b.inf", -1, "", ""},
        {"NoInfElement", "<inf_file_nt4 filename=\"nt4.inf\" type=\"pnp\"/>", "", -1, "", ""},
    };
    for (const Case& c : cases) {
        // A fresh machine for each case, so each component reads only this case's install.xml.
        plat::test::resetMachine();
        writeFile(u"C:\\install.xml", "<brl_install><inf_information>" + c.infElements +
                                          "</inf_information><ShellExecute><ShellExecute_Info "
                                          "file=\"%systemdrive%\\Tools\\readme.txt\" DefaultDir=\"%systemdrive%\\Tools\"/>"
                                          "</ShellExecute></brl_install>");
        TestComponent component;
        ASSERT_EQ(component.ReadInstallXml(u"install.xml"), 0) << c.name;
        EXPECT_EQ(narrow(component.infFile_), c.file) << c.name;
        EXPECT_EQ(component.installType_, c.type) << c.name;
        EXPECT_EQ(narrow(component.infSection_), c.section) << c.name;
        EXPECT_EQ(narrow(component.serviceName_), c.service) << c.name;
        // %systemdrive% in the program's file and directory becomes C:.
        EXPECT_EQ(narrow(component.shellExecuteFile_), "C:\\Tools\\readme.txt") << c.name;
        EXPECT_EQ(narrow(component.shellExecuteDirectory_), "C:\\Tools") << c.name;
    }
}

} // namespace
