// Installing INF packages: the whole INF or one section with its services
// and software settings, the root device of a legacy or plug-and-play
// driver, the registry lines, the restart a file in use or a running
// service asks for, and the start-menu links of the oldest systems; reached
// through CInf and through the component base's install path.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Source/basecomp/Inf.h"
#include "component_fixture.h"
#include "device_nodes.h"
#include "inf_fixture.h"
#include "platform/config_manager.h"
#include "platform/described_machine.h"
#include "platform/environment.h"
#include "platform/newdev_testing.h"
#include "platform/registry_value_types.h"
#include "platform/registry_values.h"
#include "platform/services.h"
#include "platform/setup_device_creation.h"
#include "platform/setup_install.h"

namespace {

using basecomptest::fileExists;
using basecomptest::narrow;
using basecomptest::TestComponent;
using basecomptest::TestInf;
using installertest::readFile;
using installertest::writeFile;

// A value of a key below HKEY_LOCAL_MACHINE: its type and bytes; type 0
// when the key or value is missing.
struct Value {
    // Stays 0 when valueOf finds no key or no value.
    DWORD type = 0;
    std::vector<BYTE> bytes;

    std::string text() const
    {
        // Reads the bytes as UTF-16 and cuts at the first NUL, so the stored terminator and any
        // later strings of a list are dropped.
        std::u16string wide(reinterpret_cast<const char16_t*>(bytes.data()), bytes.size() / 2);
        return narrow(wide.substr(0, wide.find(u'\0')));
    }
};

// Asks once with no buffer to learn the size, then reads into a buffer of that size; a missing key
// or value leaves type 0 and no bytes.
Value valueOf(const std::u16string& path, const std::u16string& name)
{
    Value value;
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) {
        return value;
    }
    DWORD size = 0;
    if (RegQueryValueExW(key, name.c_str(), nullptr, &value.type, nullptr, &size) == ERROR_SUCCESS) {
        value.bytes.resize(size);
        RegQueryValueExW(key, name.c_str(), nullptr, &value.type, value.bytes.data(), &size);
    }
    RegCloseKey(key);
    return value;
}

// Opens the key for reading only to learn whether it exists.
bool keyExists(const std::u16string& path)
{
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) {
        return false;
    }
    RegCloseKey(key);
    return true;
}

// The service's state; 0 when the machine has no such service.
DWORD serviceState(const std::u16string& name)
{
    SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
    // A missing service leaves the handle null and the state 0; the manager is closed either way.
    SC_HANDLE service = OpenServiceW(manager, name.c_str(), SERVICE_ALL_ACCESS);
    SERVICE_STATUS status{};
    const DWORD state = service != nullptr && QueryServiceStatus(service, &status) ? status.dwCurrentState : 0;
    if (service != nullptr) {
        CloseServiceHandle(service);
    }
    CloseServiceHandle(manager);
    return state;
}

bool startService(const std::u16string& name)
{
    SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
    SC_HANDLE service = OpenServiceW(manager, name.c_str(), SERVICE_ALL_ACCESS);
    // True only when the service opened and StartServiceW succeeded.
    const bool started = service != nullptr && StartServiceW(service, 0, nullptr);
    if (service != nullptr) {
        CloseServiceHandle(service);
    }
    CloseServiceHandle(manager);
    return started;
}

// The instance ids of the root's children.
std::vector<std::string> rootDevices()
{
    std::vector<std::string> ids;
    DEVINST node = 0;
    // Starts at the root's first child and walks siblings until the walk fails, so an empty root
    // gives an empty list.
    for (CONFIGRET status = CM_Get_Child(&node, 1, 0); status == CR_SUCCESS; status = CM_Get_Sibling(&node, node, 0)) {
        WCHAR id[256] = {};
        CM_Get_Device_IDW(node, id, 256, 0);
        ids.push_back(narrow(id));
    }
    return ids;
}

// A driver package: kdrv.sys copied to the drivers directory, a registry
// line, its service, a software-settings section and one model line.
const std::string kPackage = "Class=LegacyDriver\r\nClassGUID={8ECC055D-047F-11D1-A537-0000F8753ED1}\r\n"
                             "Provider=%Maker%\r\nDriverVer=01/02/2026,2.10.0.7\r\n"
                             "[DestinationDirs]\r\nDefaultDestDir=12\r\n"
                             "[Manufacturer]\r\n%Maker%=Models,NTamd64\r\n"
                             "[Models.NTamd64]\r\n%Desc%=Kdrv_Inst,ROOT\\KDRV_DEVICE\r\n"
                             "[Kdrv_Inst]\r\nCopyFiles=Kdrv.Files\r\nAddReg=Kdrv.Reg\r\n"
                             "[Kdrv.Files]\r\nkdrv.sys\r\n"
                             "[Kdrv.Reg]\r\nHKLM,Software\\Kestrum\\Kdrv,Installed,0x10001,1\r\n"
                             "[Kdrv_Inst.Services]\r\nAddService=kdrv,0x2,Kdrv_Service\r\n"
                             "[Kdrv_Service]\r\nServiceType=1\r\nStartType=3\r\nErrorControl=1\r\n"
                             "ServiceBinary=%12%\\kdrv.sys\r\nDisplayName=%Desc%\r\nAddReg=Kdrv.Parameters\r\n"
                             "[Kdrv.Parameters]\r\nHKR,Parameters,Queue,0x10001,32\r\n"
                             "[Kdrv_Inst.SoftwareSettings]\r\nAddReg=Kdrv.Settings\r\n"
                             "[Kdrv.Settings]\r\nHKR,,Mode,,fast\r\n"
                             "[Strings]\r\nMaker=Kestrum\r\nDesc=\"Kestrum Storage Driver\"\r\n";

// The key the service kdrv gets; the tests read its ImagePath and its Parameters and Device0
// subkeys.
const std::u16string kServiceKey = u"SYSTEM\\CurrentControlSet\\Services\\kdrv";

// Calling SetUp again for a table row relies on ComponentMachine::SetUp giving a new machine,
// since the CreateDirectoryW asserts in InfMachine would fail on folders left by the previous row.
class InfInstall : public basecomptest::InfMachine {
protected:
    void SetUp() override
    {
        InfMachine::SetUp();
        // The package's source file; every INF here copies kdrv.sys from C:\Package.
        writeFile(u"C:\\Package\\kdrv.sys", "driver");
    }
    // A fresh machine for the next case of a table.
    void freshMachine() { SetUp(); }
};

TEST_F(InfInstall, WholeLegacyPackageCopiesRegistersCreatesItsDeviceAndService)
{
    writeInf(kPackage);
    TestInf inf(u"C:\\Package\\pkg.inf");
    ASSERT_EQ(inf.IsOpen(), 1);
    int reboot = -1;
    // No file was in use and no service ran, so reboot is set to 0.
    EXPECT_EQ(inf.InstallAll(&reboot), 1);
    EXPECT_EQ(reboot, 0);
    // DefaultDestDir 12 places the copy in system32\drivers.
    EXPECT_EQ(readFile(u"C:\\Windows\\system32\\drivers\\kdrv.sys"), "driver");
    EXPECT_EQ(valueOf(u"Software\\Kestrum\\Kdrv", u"Installed").type, REG_DWORD);
    // The device is the service's legacy root device, installed with the
    // INF's one driver.
    EXPECT_EQ(rootDevices(), std::vector<std::string>{"ROOT\\LEGACY_KDRV\\0000"});
    // The legacy device is named LEGACY_ plus the service name in upper case, instance 0000; its
    // description comes from %Desc% and its class GUID from [Version].
    const std::u16string deviceKey = u"SYSTEM\\CurrentControlSet\\Enum\\Root\\LEGACY_KDRV\\0000";
    EXPECT_EQ(valueOf(deviceKey, u"Service").text(), "kdrv");
    EXPECT_EQ(valueOf(deviceKey, u"DeviceDesc").text(), "Kestrum Storage Driver");
    EXPECT_EQ(valueOf(deviceKey, u"ClassGUID").text(), "{8ECC055D-047F-11D1-A537-0000F8753ED1}");
    // StartType 3 installs the service without starting it.
    EXPECT_EQ(serviceState(u"kdrv"), SERVICE_STOPPED);
    // ServiceBinary %12%\kdrv.sys expands to the full drivers path.
    EXPECT_EQ(valueOf(kServiceKey, u"ImagePath").text(), "C:\\Windows\\System32\\drivers\\kdrv.sys");
    // HKR in the service section's AddReg is the service key; the DWORD 32 is stored
    // little-endian.
    EXPECT_EQ(valueOf(kServiceKey + u"\\Parameters", u"Queue").bytes, (std::vector<BYTE>{32, 0, 0, 0}));
    // HKR in the software settings of Kdrv_Inst lands in the service key's Device0 subkey.
    EXPECT_EQ(valueOf(kServiceKey + u"\\Device0", u"Mode").text(), "fast");

    // Installed again: the device is there and the service exists, which
    // is no failure.
    TestInf again(u"C:\\Package\\pkg.inf");
    EXPECT_EQ(again.InstallAll(nullptr), 1);
    // Still one device: installing again adds none.
    EXPECT_EQ(rootDevices().size(), 1u);
}

TEST_F(InfInstall, PlugAndPlayModeNamesTheDeviceAfterTheServiceAndUpdatesItsDriver)
{
    writeInf(kPackage);
    TestInf inf(u"C:\\Package\\pkg.inf");
    // In plug-and-play mode the device takes the service name without the LEGACY_ prefix.
    inf.SetPnPMode(1);
    EXPECT_EQ(inf.InstallAll(nullptr), 1);
    EXPECT_EQ(rootDevices(), std::vector<std::string>{"ROOT\\KDRV\\0000"});
    const auto updates = plat::test::driverUpdates();
    ASSERT_EQ(updates.size(), 1u);
    // The update names the model's hardware id and this INF, with install flags 0, and it
    // succeeded.
    EXPECT_EQ(narrow(updates[0].hardwareId), "ROOT\\KDRV_DEVICE");
    EXPECT_EQ(narrow(updates[0].infPath), "C:\\Package\\pkg.inf");
    EXPECT_EQ(updates[0].installFlags, 0u);
    EXPECT_TRUE(updates[0].succeeded);
}

TEST_F(InfInstall, EveryClassDriverIsSelectedInTurnSoTheLastIsInstalled)
{
    std::string package = kPackage;
    // The one model line is replaced by two model lines plus an undecorated [Models] section with
    // its own id.
    const std::string model = "%Desc%=Kdrv_Inst,ROOT\\KDRV_DEVICE\r\n";
    package.replace(package.find(model), model.size(),
                    "First=Kdrv_Inst,ROOT\\KDRV_FIRST\r\nLast=Kdrv_Inst,ROOT\\KDRV_LAST,ROOT\\KDRV_COMPATIBLE\r\n"
                    "[Models]\r\nUndecorated=Kdrv_Inst,ROOT\\KDRV_OLD\r\n");
    writeInf(package);
    TestInf inf(u"C:\\Package\\pkg.inf");
    inf.SetPnPMode(1);
    EXPECT_EQ(inf.InstallAll(nullptr), 1);
    const auto updates = plat::test::driverUpdates();
    ASSERT_EQ(updates.size(), 1u);
    // One update only, for the last model line's first hardware id; neither that line's second id
    // nor the undecorated section's id is used.
    EXPECT_EQ(narrow(updates[0].hardwareId), "ROOT\\KDRV_LAST");
    // The device description is the last model's name.
    EXPECT_EQ(valueOf(u"SYSTEM\\CurrentControlSet\\Enum\\Root\\KDRV\\0000", u"DeviceDesc").text(), "Last");
}

TEST_F(InfInstall, DeviceThatCannotBeInstalledFailsTheInstall)
{
    // The second and third rows carry the same version text; they differ only by withService,
    // chosen from the row name, and no row has a [Manufacturer] section or model lines.
    struct Case {
        const char* name;
        std::string version;  // the INF after its Signature line
    } cases[] = {
        {"class no class has", "Class=NoSuchClass\r\nClassGUID={00000000-0000-0000-0000-000000000001}\r\n"},
        {"no driver for the class", "Class=LegacyDriver\r\nClassGUID={8ECC055D-047F-11D1-A537-0000F8753ED1}\r\n"},
        {"no service to name the device", "Class=LegacyDriver\r\nClassGUID={8ECC055D-047F-11D1-A537-0000F8753ED1}\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        freshMachine();
        // False only for the third row, which then gets no [Svc] section and so no AddService
        // line.
        const bool withService = std::string(c.name) != "no service to name the device";
        writeInf(c.version + "[DestinationDirs]\r\nDefaultDestDir=12\r\n" +
                 (withService ? "[Svc]\r\nAddService=kdrv,,Kdrv_Service\r\n" : "") +
                 "[Kdrv_Service]\r\nServiceType=1\r\nStartType=3\r\nErrorControl=1\r\nServiceBinary=%12%\\kdrv.sys\r\n");
        TestInf inf(u"C:\\Package\\pkg.inf");
        EXPECT_EQ(inf.InstallAll(nullptr), 0);
        // The services are installed all the same.
        EXPECT_EQ(serviceState(u"kdrv") != 0, withService);
    }
}

TEST_F(InfInstall, RestartFromAFileInUseOrARunningService)
{
    writeInf(kPackage);
    int reboot = -1;
    // A first install on this machine needs no restart.
    ASSERT_EQ(TestInf(u"C:\\Package\\pkg.inf").InstallAll(&reboot), 1);
    EXPECT_EQ(reboot, 0);

    // A target in use is replaced at the restart.
    HANDLE open = CreateFileW(u"C:\\Windows\\system32\\drivers\\kdrv.sys", GENERIC_READ, 0, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    // The copied driver is held open without sharing, so the next install must defer its copy and
    // report reboot 1.
    ASSERT_NE(open, INVALID_HANDLE_VALUE);
    EXPECT_EQ(TestInf(u"C:\\Package\\pkg.inf").InstallAll(&reboot), 1);
    EXPECT_EQ(reboot, 1);
    CloseHandle(open);

    // The device is gone while its service runs: the new device's driver
    // waits for the restart.
    ASSERT_TRUE(startService(u"kdrv"));
    HKEY enumRoot = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SYSTEM\\CurrentControlSet\\Enum\\Root\\LEGACY_KDRV", 0,
                            KEY_ALL_ACCESS, &enumRoot),
              ERROR_SUCCESS);
    ASSERT_EQ(RegDeleteKeyW(enumRoot, u"0000"), ERROR_SUCCESS);
    RegCloseKey(enumRoot);
    EXPECT_EQ(TestInf(u"C:\\Package\\pkg.inf").InstallAll(&reboot), 1);
    EXPECT_EQ(reboot, 1);
    // The new device takes instance 0001 while 0000 is still listed.
    EXPECT_EQ(rootDevices(), (std::vector<std::string>{"ROOT\\LEGACY_KDRV\\0000", "ROOT\\LEGACY_KDRV\\0001"}));
}

TEST_F(InfInstall, FileErrorReportedDuringTheInstallFailsIt)
{
    writeInf(kPackage);
    TestInf inf(u"C:\\Package\\pkg.inf");
    const FILEPATHS_W paths{u"C:\\Target\\a.sys", u"C:\\Package\\a.sys", ERROR_ACCESS_DENIED, 0};
    // The copy error goes into the static state before InstallAll runs; the same package installs
    // in the first test, yet here InstallAll returns 0.
    CInf::FileQueueCallback(&inf, SPFILENOTIFY_COPYERROR, reinterpret_cast<UINT_PTR>(&paths), 0);
    EXPECT_EQ(inf.InstallAll(nullptr), 0);
    // The install emptied the error list the report went into before.
    EXPECT_TRUE(CInf::fileErrors_.empty());
}

TEST_F(InfInstall, SectionInstallsItsServicesSectionOnlyWhenItAddsOrDeletesServices)
{
    struct Case {
        // Text appended after the main INF for each row.
        const char* services;  // the companion section
        bool installed;
    } cases[] = {
        {"[Main.Services]\r\nAddService=svc,,Svc_Install\r\n", true},
        {"[main.SERVICES]\r\nAddService=svc,,Svc_Install\r\n", true},
        {"[Main.Services]\r\nAddReg=Other.Reg\r\n[Other.Reg]\r\nHKLM,Software\\Other,,,x\r\n", false},
        {"[Main.Services.More]\r\nAddService=svc,,Svc_Install\r\n", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.services);
        freshMachine();
        // [Main] writes Done in every row, while Svc_Install creates svc only when the companion
        // section is installed.
        writeInf(std::string("[DestinationDirs]\r\nDefaultDestDir=\"C:\\Target\"\r\n[Main]\r\nAddReg=Main.Reg\r\n"
                             "[Main.Reg]\r\nHKLM,Software\\Main,Done,0x10001,1\r\n"
                             "[Svc_Install]\r\nServiceType=0x10\r\nStartType=2\r\nErrorControl=1\r\n"
                             "ServiceBinary=C:\\Tools\\svc.exe\r\n") +
                 c.services);
        TestInf inf(u"C:\\Package\\pkg.inf");
        int reboot = -1;
        // The third argument is 0 here; the next test passes 1 and finds it in
        // ignoreDeleteErrors_.
        EXPECT_EQ(inf.InstallSection(u"Main", &reboot, 0), 1);
        EXPECT_EQ(reboot, 0);
        EXPECT_EQ(valueOf(u"Software\\Main", u"Done").type, REG_DWORD);
        // Installed for the exact and the differently cased companion; not for one holding only
        // AddReg, nor for [Main.Services.More].
        EXPECT_EQ(serviceState(u"svc") != 0, c.installed);
        // Other.Reg is never applied, so a companion without AddService or DelService is skipped
        // as a whole.
        EXPECT_FALSE(keyExists(u"Software\\Other"));
    }
}

TEST_F(InfInstall, SectionWritesItsSoftwareSettingsUnderTheDeviceKeyOfTheService)
{
    writeInf("[DestinationDirs]\r\nDefaultDestDir=\"C:\\Target\"\r\n[Main]\r\nCopyFiles=Files\r\n[Files]\r\nkdrv.sys\r\n"
             "[Main.Services]\r\nAddService=kdrv,,Kdrv_Service\r\n"
             "[Kdrv_Service]\r\nServiceType=1\r\nStartType=3\r\nErrorControl=1\r\nServiceBinary=%12%\\kdrv.sys\r\n"
             "[Main.SoftwareSettings]\r\nAddReg=Settings\r\n"
             "[Other.SoftwareSettings]\r\nAddReg=Others\r\n"
             "[Settings]\r\nHKR,,Depth,0x10001,8\r\n[Others]\r\nHKR,,Other,,x\r\n");
    TestInf inf(u"C:\\Package\\pkg.inf");
    // Lower-case "main" still finds [Main] and with it [Main.Services] and
    // [Main.SoftwareSettings].
    EXPECT_EQ(inf.InstallSection(u"main", nullptr, 1), 1);
    // The third argument is left in the shared static ignoreDeleteErrors_.
    EXPECT_EQ(CInf::ignoreDeleteErrors_, 1);
    EXPECT_EQ(readFile(u"C:\\Target\\kdrv.sys"), "driver");
    // Main's settings land under the service's Device0 key, while Other.SoftwareSettings belongs
    // to no installed section and is not applied.
    EXPECT_EQ(valueOf(kServiceKey + u"\\Device0", u"Depth").bytes, (std::vector<BYTE>{8, 0, 0, 0}));
    EXPECT_EQ(valueOf(kServiceKey + u"\\Device0", u"Other").type, 0u);
}

TEST_F(InfInstall, ServicesThatExistOrShareADisplayNameCountAsInstalled)
{
    // [Broken_Install] lacks ErrorControl and ServiceBinary; [Remove] also deletes a service the
    // machine never had.
    writeInf("[Add]\r\nAddService=svc,,Svc_Install\r\n[Same]\r\nAddService=other,,Other_Install\r\n"
             "[Broken]\r\nAddService=broken,,Broken_Install\r\n[Remove]\r\nDelService=svc\r\nDelService=none\r\n"
             "[Svc_Install]\r\nServiceType=0x10\r\nStartType=2\r\nErrorControl=1\r\nServiceBinary=C:\\svc.exe\r\n"
             "DisplayName=\"Kestrum Agent\"\r\n"
             "[Other_Install]\r\nServiceType=0x10\r\nStartType=2\r\nErrorControl=1\r\nServiceBinary=C:\\o.exe\r\n"
             "DisplayName=\"kestrum agent\"\r\n"
             "[Broken_Install]\r\nServiceType=0x10\r\nStartType=2\r\n");
    TestInf inf(u"C:\\Package\\pkg.inf");
    EXPECT_EQ(inf.InstallServices(u"Add"), 1);
    EXPECT_EQ(valueOf(u"SYSTEM\\CurrentControlSet\\Services\\svc", u"DisplayName").text(), "Kestrum Agent");
    // Adding a service that already exists still counts as success.
    EXPECT_EQ(inf.InstallServices(u"Add"), 1);
    // other's display name differs from svc's only in case, so the section counts as installed
    // without creating other.
    EXPECT_EQ(inf.InstallServices(u"Same"), 1);
    EXPECT_EQ(serviceState(u"other"), 0u);
    // Broken fails, and so does a section the INF lacks.
    EXPECT_EQ(inf.InstallServices(u"Broken"), 0);
    EXPECT_EQ(inf.InstallServices(u"Missing"), 0);
    // DelService of the missing "none" does not fail the section.
    EXPECT_EQ(inf.InstallServices(u"Remove"), 1);
    EXPECT_EQ(serviceState(u"svc"), 0u);
}

TEST_F(InfInstall, RegistryLinesOfASection)
{
    // Each AddReg line is root, subkey, value name, flags and data; a DelReg line stops after the
    // subkey or the value name.
    writeInf("[DestinationDirs]\r\nDefaultDestDir=\"C:\\Target\"\r\n"
             "[Main]\r\nAddReg=Values\r\nDelReg=Gone\r\n"
             "[Values]\r\n"
             "HKLM,Software\\K,Text,,\"a, b\"\r\n"
             "HKLM,Software\\K,Expand,0x20000,%%SystemRoot%%\\x\r\n"
             "HKLM,Software\\K,List,0x10000,one,two\r\n"
             "HKLM,Software\\K,Number,0x10001,0x1234\r\n"
             "HKLM,Software\\K,Bytes,1,0a,FF\r\n"
             "HKLM,Software\\K,Kept,0x2,new\r\n"
             "HKLM,Software\\K\\Empty,Ignored,0x10,x\r\n"
             "HKLM,Software\\K,,,default\r\n"
             "[Gone]\r\nHKLM,Software\\K,Old\r\nHKLM,Software\\Old\r\nHKLM,Software\\Never,Value\r\n");
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"Software\\K", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    // 8 bytes are "old" with its terminator in UTF-16.
    RegSetValueExW(key, u"Kept", 0, REG_SZ, reinterpret_cast<const BYTE*>(u"old"), 8);
    RegSetValueExW(key, u"Old", 0, REG_SZ, reinterpret_cast<const BYTE*>(u"old"), 8);
    RegCloseKey(key);
    // The subkey Deep makes the DelReg of Software\Old show the key is removed with its subkeys.
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Old\\Deep", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                              nullptr),
              ERROR_SUCCESS);
    RegCloseKey(key);

    TestInf inf(u"C:\\Package\\pkg.inf");
    EXPECT_EQ(inf.InstallFromSection(u"Main", HKEY_LOCAL_MACHINE), 1);
    const std::u16string k = u"Software\\K";
    EXPECT_EQ(valueOf(k, u"Text").type, REG_SZ);
    // The quotes keep the comma inside "a, b".
    EXPECT_EQ(valueOf(k, u"Text").text(), "a, b");
    EXPECT_EQ(valueOf(k, u"Expand").type, REG_EXPAND_SZ);
    // "%%" gives a literal "%", so the value keeps %SystemRoot% unexpanded with type
    // REG_EXPAND_SZ.
    EXPECT_EQ(valueOf(k, u"Expand").text(), "%SystemRoot%\\x");
    EXPECT_EQ(valueOf(k, u"List").type, REG_MULTI_SZ);
    // Each data field becomes one string with its own terminator, plus one more at the end: 9
    // UTF-16 units.
    const std::u16string list(u"one\0two\0\0", 9);
    EXPECT_EQ(valueOf(k, u"List").bytes,
              std::vector<BYTE>(reinterpret_cast<const BYTE*>(list.data()),
                                reinterpret_cast<const BYTE*>(list.data() + list.size())));
    // 0x1234 is stored as a little-endian DWORD.
    EXPECT_EQ(valueOf(k, u"Number").bytes, (std::vector<BYTE>{0x34, 0x12, 0, 0}));
    EXPECT_EQ(valueOf(k, u"Bytes").type, REG_BINARY);
    // Each data field of the flag-1 line is one hex byte.
    EXPECT_EQ(valueOf(k, u"Bytes").bytes, (std::vector<BYTE>{0x0A, 0xFF}));
    // Flag 0x2 leaves a value that already exists unchanged.
    EXPECT_EQ(valueOf(k, u"Kept").text(), "old");
    // Flag 0x10 creates the key but writes no value.
    EXPECT_TRUE(keyExists(k + u"\\Empty"));
    EXPECT_EQ(valueOf(k + u"\\Empty", u"Ignored").type, 0u);
    // An empty value name writes the key's default value.
    EXPECT_EQ(valueOf(k, u"").text(), "default");
    EXPECT_EQ(valueOf(k, u"Old").type, 0u);
    // A DelReg line with a value name deletes that value, one without deletes the key, Deep
    // included, and the value under the missing key Never does not fail the section.
    EXPECT_FALSE(keyExists(u"Software\\Old"));

    // A null section, a null root and a missing section each return 0.
    EXPECT_EQ(inf.InstallFromSection(nullptr, HKEY_LOCAL_MACHINE), 0);
    EXPECT_EQ(inf.InstallFromSection(u"Main", nullptr), 0);
    EXPECT_EQ(inf.InstallFromSection(u"Missing", HKEY_LOCAL_MACHINE), 0);
}

TEST_F(InfInstall, RegistryLinesTheMachineCannotHoldFailBeforeAnythingIsWritten)
{
    // Bad lines: an HKCU root, flag 0x8, a DWORD that is no number, and a byte that is no hex
    // pair.
    for (const char* line : {"HKCU,Software\\K,V,,x", "HKLM,Software\\K,V,0x8,x", "HKLM,Software\\K,V,0x10001,many",
                             "HKLM,Software\\K,V,1,0x1G"}) {
        SCOPED_TRACE(line);
        // First is listed before Bad and holds a valid line, so the absent Software\First shows
        // every line is checked before any is written.
        writeInf(std::string("[DestinationDirs]\r\nDefaultDestDir=\"C:\\Target\"\r\n[Main]\r\nAddReg=First,Bad\r\n"
                             "[First]\r\nHKLM,Software\\First,V,,x\r\n[Bad]\r\n") +
                 line + "\r\n");
        TestInf inf(u"C:\\Package\\pkg.inf");
        EXPECT_EQ(inf.InstallFromSection(u"Main", HKEY_LOCAL_MACHINE), 0);
        EXPECT_FALSE(keyExists(u"Software\\First"));
    }
}

// The component base installs the package's INF by its type.
class InfPackage : public InfInstall {
protected:
    void SetUp() override
    {
        InfInstall::SetUp();
        writeInf(kPackage);
        // The component installs this INF; each test sets installType_ before calling install().
        component.infFile_ = u"C:\\Package\\pkg.inf";
    }
    int install()
    {
        WCHAR message[256] = {};
        // Install may write up to 256 characters into message; "en" is the language passed.
        return component.Install(0, nullptr, message, 256, u"en");
    }
    TestComponent component;
};

TEST_F(InfPackage, LegacyAndVirtualPackagesInstallTheirInf)
{
    struct Case {
        int type;
        const char* device;
    } cases[] = {{1, "ROOT\\LEGACY_KDRV\\0000"}, {3, "ROOT\\KDRV\\0000"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        freshMachine();
        // freshMachine reruns this class's SetUp, which writes the INF and sets infFile_ again for
        // the row.
        component.installType_ = c.type;
        EXPECT_EQ(install(), 1);
        EXPECT_EQ(rootDevices(), std::vector<std::string>{c.device});
    }
}

TEST_F(InfPackage, RestartAskedByThePackageOrTheInf)
{
    component.installType_ = 1;
    component.rebootRequired_ = 1;
    // With the package asking for a restart, Install returns 2 rather than 1.
    EXPECT_EQ(install(), 2);
    component.rebootRequired_ = 0;
    HANDLE open = CreateFileW(u"C:\\Windows\\system32\\drivers\\kdrv.sys", GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                              0, nullptr);
    ASSERT_NE(open, INVALID_HANDLE_VALUE);
    // A target in use also gives 2, and once it is closed the result is 1 again.
    EXPECT_EQ(install(), 2);
    CloseHandle(open);
    EXPECT_EQ(install(), 1);
}

TEST_F(InfPackage, NamedSectionOrAnInfThatDoesNotOpenOrFails)
{
    component.installType_ = 1;
    component.infSection_ = u"Kdrv_Inst";
    // A named section installs with its services and its software settings.
    EXPECT_EQ(install(), 1);
    EXPECT_EQ(serviceState(u"kdrv"), SERVICE_STOPPED);
    EXPECT_EQ(valueOf(kServiceKey + u"\\Device0", u"Mode").text(), "fast");
    component.infSection_ = u"Missing";
    // A section the INF lacks fails, and so does an INF that does not open.
    EXPECT_EQ(install(), 0);
    component.infSection_.clear();
    component.infFile_ = u"C:\\Package\\none.inf";
    EXPECT_EQ(install(), 0);
}

// The start-menu links exist only on systems of major version 4.
class StartMenu : public describedtest::DescribedMachine {
protected:
    void install(int major)
    {
        // Only the system's major version varies; the minor is 0 in both tests.
        use(machine({{"os", {{"major", major}, {"minor", 0}}}}));
        SetEnvironmentVariableW(u"ALLUSERSPROFILE", u"C:\\Profiles\\All Users");
        // %%ToolDir%% in the INF leaves %ToolDir% in the item's Path and WorkingDir, which this
        // variable turns into C:\Tools in the link.
        SetEnvironmentVariableW(u"ToolDir", u"C:\\Tools");
        // The profile's Start Menu\Programs chain is made one level per call, since
        // CreateDirectoryW creates a single folder.
        ASSERT_TRUE(CreateDirectoryW(u"C:\\Package", nullptr));
        ASSERT_TRUE(CreateDirectoryW(u"C:\\Profiles", nullptr));
        ASSERT_TRUE(CreateDirectoryW(u"C:\\Profiles\\All Users", nullptr));
        ASSERT_TRUE(CreateDirectoryW(u"C:\\Profiles\\All Users\\Start Menu", nullptr));
        ASSERT_TRUE(CreateDirectoryW(u"C:\\Profiles\\All Users\\Start Menu\\Programs", nullptr));
        writeFile(u"C:\\Package\\tool.exe", "tool");
        writeFile(u"C:\\Package\\pkg.inf",
                  "[Version]\r\nSignature=\"$Windows NT$\"\r\n[DestinationDirs]\r\nDefaultDestDir=\"C:\\Tools\"\r\n"
                  "[Main]\r\nCopyFiles=Files\r\nBrlStartMenuItems=Tool,Loose\r\n[Files]\r\ntool.exe\r\n"
                  "[Tool]\r\nName=\"Kestrum Tool\"\r\nPath=%%ToolDir%%\\tool.exe\r\nArgs=/quiet\r\n"
                  "WorkingDir=%%ToolDir%%\r\nGroup=Kestrum\r\n"
                  "[Loose]\r\nName=Loose\r\nPath=C:\\Tools\\tool.exe\r\n");
        TestInf inf(u"C:\\Package\\pkg.inf");
        // The install succeeds on both versions; only the links differ.
        ASSERT_EQ(inf.InstallAll(nullptr), 1);
    }
    // The Programs folder below the ALLUSERSPROFILE that install() sets.
    const std::u16string programs = u"C:\\Profiles\\All Users\\Start Menu\\Programs";
};

TEST_F(StartMenu, LinksOfTheGroupedItemsOnMajorVersionFour)
{
    install(4);
    // The link holds Target, Arguments, WorkingDirectory and Description lines, in a folder named
    // by Group and a file named by Name.
    EXPECT_EQ(readFile(programs + u"\\Kestrum\\Kestrum Tool.lnk"),
              "Target=C:\\Tools\\tool.exe\r\nArguments=/quiet\r\nWorkingDirectory=C:\\Tools\r\n"
              "Description=Kestrum Tool\r\n");
    // Loose names no Group and gets no link.
    EXPECT_FALSE(fileExists(programs + u"\\Loose.lnk"));
}

TEST_F(StartMenu, NoLinksOnNewerSystems)
{
    install(5);
    // On major version 5 not even the group folder is made.
    EXPECT_FALSE(fileExists(programs + u"\\Kestrum"));
}

} // namespace
