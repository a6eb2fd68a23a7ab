// The base's operating-system checks over described machines: the supported
// list matched against name, version and edition mask, and the word size.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Source/basecomp/EditionCode.h"
#include "Source/basecomp/RegistryKey.h"
#include "component_fixture.h"
#include "installer/startup_fixture.h"
#include "platform/described_machine.h"
#include "platform/file.h"
#include "platform/module.h"
#include "platform/registry_value_types.h"
#include "sim/modules.h"

namespace {

using basecomptest::TestComponent;
using describedtest::json;
using installertest::readFile;
using installertest::writeFile;

// One described machine: processor architecture, version and product info; a nonzero serverR2
// changes the edition code the component computes.
struct System {
    int architecture;
    int major;
    int minor;
    int productInfo;
    int serverR2;
};

// A -1 field is matched by any value; copy adds no terminator, so the zero-initialized entry
// supplies it, and the edition text goes through ParseEditionCode.
OSDescription entry(const char16_t* name, int major, int minor, int servicePack, const char16_t* edition) {
    OSDescription os = {};
    std::u16string(name).copy(os.szOSName, 63);
    os.nMajor = major;
    os.nMinor = minor;
    os.nServicePack = servicePack;
    os.nEdition = ParseEditionCode(edition);
    return os;
}

class OSChecks : public describedtest::DescribedMachine {
protected:
    // Replaces the whole machine: architecture at the top level, version and product fields under
    // os.
    void useSystem(const System& system) {
        use(machine({{"processorArchitecture", system.architecture},
                     {"os",
                      {{"major", system.major},
                       {"minor", system.minor},
                       {"productInfo", system.productInfo},
                       {"serverR2", system.serverR2}}}}));
    }
    // The component's verbose log, removed once read.
    static std::string verboseLog(TestComponent& component) {
        // Closed before reading, then deleted, so that each case reads only its own lines.
        const std::u16string path =
            std::u16string(component.GetLog()->GetVerboseLogDirectory()) + component.GetLog()->GetVerboseLogName();
        component.GetLog()->Close();
        const std::string log = readFile(path);
        DeleteFileW(path.c_str());
        return log;
    }
    // Called before the check under test so that the check's lines land in the log that verboseLog
    // reads.
    static void openVerboseLog(TestComponent& component) {
        component.GetLog()->SetVerbose(1);
        component.GetLog()->Open();
    }
};

// Architecture 9, version 10.0, product info 8, not R2; its current edition code is 0x0405 and its
// name is nt_x86-64.
const System kDatacenterX64 = {9, 10, 0, 8, 0};

TEST_F(OSChecks, SupportedListMatchesNameVersionAndEdition) {
    struct Case {
        System system;
        OSDescription supported;
        int answer;
    };
    const System core = {9, 6, 3, 13, 0};  // standard server core: 0x0102
    // An entry matches when its name equals the machine's in any case, each field other than -1
    // equals the machine's, and its edition mask accepts the current code. An empty edition
    // accepts any code, an unknown one none. Architecture 0 is named nt, 6 nt64 and 9 nt_x86-64,
    // while 10 and 5 give an empty name.
    const Case cases[] = {
        {kDatacenterX64, entry(u"nt_x86-64", -1, -1, -1, u""), 1},
        {kDatacenterX64, entry(u"NT_X86-64", 10, 0, -1, u"dc"), 1},
        {kDatacenterX64, entry(u"nt_x86-64", 10, -1, -1, u"srvr"), 1},
        {kDatacenterX64, entry(u"nt_x86-64", -1, -1, -1, u"core"), 0},
        {kDatacenterX64, entry(u"nt_x86-64", -1, -1, 1, u""), 0},  // the running service pack counts as 0
        {kDatacenterX64, entry(u"nt_x86-64", 6, -1, -1, u""), 0},
        {kDatacenterX64, entry(u"nt_x86-64", 10, 1, -1, u""), 0},
        {kDatacenterX64, entry(u"nt_x86-64", -1, -1, -1, u"nonsense"), 0},
        {kDatacenterX64, entry(u"nt", -1, -1, -1, u""), 0},
        {kDatacenterX64, entry(u"nt_x86-64", -1, -1, -1, u"dcr2srvr"), 0},  // an R2 mask lacks bit 0
        {{9, 10, 0, 8, 1}, entry(u"nt_x86-64", -1, -1, -1, u"dcsrvr"), 1},  // R2 datacenter is 0x0404
        {{9, 10, 0, 8, 1}, entry(u"nt_x86-64", -1, -1, -1, u"r2core"), 0},
        {{9, 10, 0, 8, 1}, entry(u"nt_x86-64", -1, -1, -1, u"dcr2srvr"), 1},
        {core, entry(u"nt_x86-64", 6, 3, -1, u"core"), 1},
        {core, entry(u"nt_x86-64", 6, 3, -1, u"srvr"), 0},
        {{0, 6, 1, 7, 0}, entry(u"nt", 6, 1, -1, u"srvr"), 1},
        {{6, 5, 2, 0, 0}, entry(u"nt64", 5, 2, -1, u"srvr"), 1},  // before 6 no product type: 0xFF05
        {{10, 10, 0, 8, 0}, entry(u"", -1, -1, -1, u""), 1},       // 32-bit on 64-bit has no name
        {{5, 10, 0, 8, 0}, entry(u"", -1, -1, -1, u""), 1},        // nor has an unknown processor
    };
    for (const Case& c : cases) {
        useSystem(c.system);
        TestComponent component;
        // A new component for each case, with a one-entry list, built after its machine is loaded.
        component.supportedOS_ = {c.supported};
        EXPECT_EQ(component.IsOSSupported(), c.answer)
            << basecomptest::narrow(c.supported.szOSName) << " " << c.supported.nMajor << "." << c.supported.nMinor
            << " sp " << c.supported.nServicePack << " edition " << std::hex << c.supported.nEdition << " on arch "
            << c.system.architecture << " product " << c.system.productInfo;
    }
}

TEST_F(OSChecks, CurrentEditionFollowsProductTypeAndR2) {
    struct Case {
        int productInfo;
        uint16_t notR2;
        uint16_t r2;
    };
    // The high byte follows product info (0x04, 0x02, 0x01, or 0xFF for 0 and 7); the low byte
    // changes when serverR2 is set, from 05 to 04, 0A to 08, or 02 to 08.
    const Case cases[] = {{8, 0x0405, 0x0404}, {9, 0x0205, 0x0204}, {25, 0x0205, 0x0204}, {12, 0x040A, 0x0408},
                          {13, 0x0102, 0x0108}, {14, 0x0102, 0x0108}, {0, 0xFF05, 0xFF04}, {7, 0xFF05, 0xFF04}};
    for (const Case& c : cases) {
        for (int r2 : {0, 1}) {
            useSystem({9, 10, 0, c.productInfo, r2});
            // productInfo is both described and passed in, while the R2 flag reaches the function
            // only through the machine.
            EXPECT_EQ(GetCurrentEditionCode(static_cast<DWORD>(c.productInfo)), r2 != 0 ? c.r2 : c.notR2)
                << c.productInfo << " r2 " << r2;
        }
    }
}

TEST_F(OSChecks, EmptyListIsSupportedWithoutLoadingTheSystemLibrary) {
    useSystem(kDatacenterX64);
    TestComponent component;
    openVerboseLog(component);
    EXPECT_EQ(component.IsOSSupported(), 1);
    const std::string log = verboseLog(component);
    EXPECT_NE(log.find("\r\nIsOSSupported: Yes (empty)...\r\n"), std::string::npos) << log;
    // An empty list answers yes before any library is loaded.
    EXPECT_EQ(log.find("Loading Library"), std::string::npos) << log;
}

TEST_F(OSChecks, LogShowsTheCurrentSystemAndEachEntrysChecks) {
    useSystem(kDatacenterX64);
    TestComponent component;
    // The first entry fails because its major 6 differs from 10; the second, dc, matches, so the
    // loop stops at index 1.
    component.supportedOS_ = {entry(u"nt_x86-64", 6, -1, -1, u""), entry(u"nt_x86-64", -1, -1, -1, u"dc")};
    openVerboseLog(component);
    EXPECT_EQ(component.IsOSSupported(), 1);
    const std::string log = verboseLog(component);
    for (const char* line : {
             "\r\nIsOSSupported: BRL_OSVersion returns: Major: (0xA) - Minor: (0x0)\r\n",
             "\r\nIsOSSupported: sysinfo.wProcessorArchitecture: (nt_x86-64) PROCESSOR_ARCHITECTURE_AMD64\r\n",
             "\r\nIsOSSupported: dwEdition is (0x8)\r\n",
             "\r\nIsOSSupported: Current.nEdition is (0x405)\r\n",
             "\r\nIsOSSupported: ulIndex is (0x1)\r\n",
             "\r\nIsOSSupported: Breaking out of loop - bMatch is TRUE\r\n",
             "\r\nIsOSSupported: Leaving IsOSSupported - bMatch is TRUE\r\n",
         }) {
        EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
    }
    // The first entry's major differs: its failed version check is logged three times.
    size_t count = 0;
    const std::string failed = "\r\nIsOSSupported: Minor OS Version Check fails - bMatch is FALSE\r\n";
    // Counts every occurrence, starting each search one past the last hit.
    for (size_t at = log.find(failed); at != std::string::npos; at = log.find(failed, at + 1)) {
        ++count;
    }
    EXPECT_EQ(count, 3u) << log;
}

TEST_F(OSChecks, WithoutTheSystemLibraryNothingIsSupported) {
    useSystem(kDatacenterX64);
    // Loading the library once makes sure the machine's system modules are known.
    HMODULE loaded = LoadLibraryW(u"kernel32.dll");
    ASSERT_NE(loaded, nullptr);
    FreeLibrary(loaded);
    const sim::ProcTable* found = sim::findModule("kernel32.dll");
    ASSERT_NE(found, nullptr);
    // The table is copied before being unregistered so it can be registered again at the end;
    // without kernel32 both the OS check and the bitness check give 0.
    const sim::ProcTable kernel32 = *found;
    sim::unregisterModule("kernel32.dll");
    TestComponent component;
    component.supportedOS_ = {entry(u"nt_x86-64", -1, -1, -1, u"")};
    EXPECT_EQ(component.IsOSSupported(), 0);
    EXPECT_EQ(component.GetOSBitness(), 0);
    // Registered again so that later tests find kernel32.
    sim::registerModule("kernel32.dll", kernel32);
}

TEST_F(OSChecks, BitnessFollowsTheProcessorArchitecture) {
    struct Case {
        int architecture;
        int answer;
        const char* line;  // null: none
    };
    // Architectures 6, 9 and 10 count as 64-bit and 0 as 32-bit, each with its own log line; 5
    // gives 0 and writes no such line.
    const Case cases[] = {
        {0, 0, "    - Operating system is not 64-bit but 32-bit.\r\n"},
        {6, 1, "    - Operating system is 64-bit IA-64 based.\r\n"},
        {9, 1, "    - Operating system is 64-bit x64 based.\r\n"},
        {10, 1, "    - Operating system is 64-bit SysWOW64 based .\r\n"},
        {5, 0, nullptr},
    };
    for (const Case& c : cases) {
        useSystem({c.architecture, 10, 0, 8, 0});
        TestComponent component;
        openVerboseLog(component);
        EXPECT_EQ(component.GetOSBitness(), c.answer) << c.architecture;
        const std::string log = verboseLog(component);
        if (c.line != nullptr) {
            EXPECT_NE(log.find(c.line), std::string::npos) << c.architecture << "\n" << log;
        } else {
            EXPECT_EQ(log.find("Operating system is"), std::string::npos) << log;
        }
    }
}

TEST_F(OSChecks, DependencyFileNamesTheSystemModels) {
    // %s is replaced by a case's text, after an empty platform and one of another model; if the
    // case text itself starts with <componentdependencies it becomes the whole file.
    const std::string platforms =
        "<componentdependencies><dependent_hardware><platforms>"
        "<platform/><platform model=\"Other Server\"/>%s"
        "</platforms></dependent_hardware></componentdependencies>";
    struct Case {
        const char* file;  // null: no dependency.xml
        int answer;
    };
    // No file, or one that does not parse, passes; no platforms list, or none past the two fixed
    // ones, fails. The model matches the described one despite different case and trailing spaces.
    const Case cases[] = {
        {nullptr, 1},
        {"<componentdependencies>", 1},  // does not load: as if absent
        {"<componentdependencies/>", 0},
        {"", 0},
        {"<platform model=\"SIMULATED server  \"/>", 1},
    };
    for (const Case& c : cases) {
        use(machine({{"model", "Simulated Server "}}));
        if (c.file != nullptr) {
            std::string text = platforms;
            const std::string body = c.file;
            text = body.rfind("<componentdependencies", 0) == 0 ? body : text.replace(text.find("%s"), 2, body);
            writeFile(u"C:\\dependency.xml", text);
        }
        TestComponent component;
        WCHAR message[65] = {};  // the last stays the end of the text
        // 64 '#' with the last unit left zero: a passing check leaves them as they are, and a
        // failing one writes its message over the start.
        std::u16string(64, u'#').copy(message, 64);
        EXPECT_EQ(component.CheckDependencies(message, 64, u"en"), c.answer) << (c.file ? c.file : "none");
        EXPECT_EQ(basecomptest::narrow(message).substr(0, 27),
                  c.answer == 1 ? std::string(27, '#') : "System model not supported.")
            << (c.file ? c.file : "none");
    }
    // The text is cut to the buffer.
    use(machine({}));
    writeFile(u"C:\\dependency.xml", "<componentdependencies><dependent_hardware><platforms><platform model=\"X\"/>"
                                        "</platforms></dependent_hardware></componentdependencies>");
    TestComponent component;
    WCHAR shortText[7] = {};
    // Room for 7 units leaves "System", six characters and a terminator.
    EXPECT_EQ(component.CheckDependencies(shortText, 7, u"en"), 0);
    EXPECT_EQ(basecomptest::narrow(shortText), "System");
}

TEST_F(OSChecks, ServiceDeviceCountCoversTheSupportedDevices) {
    use(machine({}));
    TestComponent component;
    // Passes before any Enum key exists, since the list is empty.
    EXPECT_EQ(component.CheckServiceDeviceCount(u"kesdrv"), 1);  // no supported devices
    component.supportedDevices_ = {CStr(u"PCI\\VEN_1234&DEV_0001")};
    EXPECT_EQ(component.CheckServiceDeviceCount(u"kesdrv"), 0);  // no Count
    CRegistryKey enumKey(u"SYSTEM\\CurrentControlSet\\Services\\kesdrv\\Enum");
    enumKey.WriteDword(u"Count", 1);
    enumKey.WriteValue(u"0", u"Root\\LEGACY_KESDRV\\0000", REG_SZ);
    // An entry naming only the legacy root device does not count, while a supported PCI id with an
    // instance suffix does.
    EXPECT_EQ(component.CheckServiceDeviceCount(u"kesdrv"), 0);  // only the legacy root device
    enumKey.WriteValue(u"0", u"PCI\\VEN_1234&DEV_0001\\3&1", REG_SZ);
    EXPECT_EQ(component.CheckServiceDeviceCount(u"kesdrv"), 1);
}

TEST_F(OSChecks, ServerLevelAndHealthDriverProbes) {
    use(machine({}));
    TestComponent component;
    int32_t level = 5;
    // Without the ServerLevels key the call returns 0 and sets level to -1; with ServerCore set to
    // 1 it returns 1 and level 1.
    EXPECT_EQ(component.GetRegOSEdition(&level), 0);
    EXPECT_EQ(level, -1);
    CRegistryKey(u"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Server\\ServerLevels")
        .WriteDword(u"ServerCore", 1);
    EXPECT_EQ(component.GetRegOSEdition(&level), 1);
    EXPECT_EQ(level, 1);
    EXPECT_EQ(component.IsHealthDriverPresent(), 0);  // the machine has no health driver
}

TEST_F(OSChecks, HealthDriverOpensByTheNameOfTheSuite) {
    struct Case {
        const char* what;
        int suiteMask;
        const char* object;
    };
    // Each machine exposes the driver under one name only, so a pass shows which name the
    // component opened for that suite mask.
    const Case cases[] = {
        {"local name", 0, "\\\\.\\Brlhlth"},
        {"global name with Terminal Services", 0x10, "\\\\.\\Global\\Brlhlth"},
    };
    for (const Case& c : cases) {
        // The health driver's device object, reached like an adapter's.
        const json driver = {{"name", "health"},
                             {"pci", {{"vendor", "E0A0"}, {"device", "0001"}}},
                             {"service", "brlhlth"},
                             {"objects", {c.object}}};
        use(machine({{"os", {{"major", 10}, {"minor", 0}, {"suiteMask", c.suiteMask}}},
                     {"storage", {{"adapters", json::array({driver})}}}}));
        TestComponent component;
        EXPECT_EQ(component.IsHealthDriverPresent(), 1) << c.what;
    }
}

} // namespace
