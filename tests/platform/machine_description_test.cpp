// Machine descriptions: identity, drives, time zone and environment.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "platform/clock.h"
#include "platform/environment.h"
#include "platform/file.h"
#include "platform/host_settings.h"
#include "platform/system_info.h"
#include "platform/testing.h"
#include "sim/machine.h"

namespace {

namespace fs = std::filesystem;

// Uses OSTREL_SOURCE_DIR when it is set; otherwise it falls back to OSTREL_SOURCE_DIR_FALLBACK,
// fixed at build time.
std::string exampleMachine() {
    const char* source = std::getenv("OSTREL_SOURCE_DIR");
    return std::string(source != nullptr ? source : OSTREL_SOURCE_DIR_FALLBACK) + "/examples/machine/machine.json";
}

// Only TearDown resets, because each test loads its own machine first.
class MachineDescription : public ::testing::Test {
protected:
    void TearDown() override { plat::test::resetMachine(); }
};

TEST_F(MachineDescription, ExampleMachineGivesItsIdentity) {
    std::string error;
    ASSERT_TRUE(plat::test::loadMachine(exampleMachine(), &error)) << error;
    OSVERSIONINFOEXW version{};
    version.dwOSVersionInfoSize = sizeof version;
    ASSERT_TRUE(GetVersionExW(&version));
    // Version, build and product type come from the example description.
    EXPECT_EQ(version.dwMajorVersion, 10u);
    EXPECT_EQ(version.dwBuildNumber, 17763u);
    EXPECT_EQ(version.wProductType, VER_NT_SERVER);
    WCHAR name[64];
    DWORD size = 64;
    ASSERT_TRUE(GetComputerNameExW(ComputerNameDnsFullyQualified, name, &size));
    EXPECT_EQ(std::u16string(name), u"simsrv01.lab.example.test");
    // The 4-unit buffer cannot hold "SIMSRV01", so the call fails and sets size to 9, the 8
    // characters plus the zero.
    size = 4;
    EXPECT_FALSE(GetComputerNameW(name, &size));
    EXPECT_EQ(size, 9u);
    std::string fqdn;
    // The machine's own host name resolves to its fully qualified name; any other name does not
    // resolve.
    EXPECT_TRUE(plat::resolveHostName(plat::hostName(), &fqdn));
    EXPECT_EQ(fqdn, "simsrv01.lab.example.test");
    EXPECT_FALSE(plat::resolveHostName("elsewhere", &fqdn));
    // The result 9 counts "M/d/yyyy" with its zero.
    EXPECT_EQ(GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SSHORTDATE, name, 64), 9);
    EXPECT_EQ(std::u16string(name), u"M/d/yyyy");
    // COMPUTERNAME holds the short name in upper case.
    EXPECT_STREQ(plat::getenv("COMPUTERNAME"), "SIMSRV01");
    // The drive is a private copy: writing to it leaves the example untouched.
    FILE* f = _wfopen(u"C:\\Windows\\Temp\\scratch.txt", u"w");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    const fs::path described = fs::path(exampleMachine()).parent_path();
    // The file is looked for in the example's own drive folder, where it must not appear.
    EXPECT_FALSE(fs::exists(described / "drives/C/Windows/Temp/scratch.txt"));
    // Host paths in the described folders name the same places on the drives.
    EXPECT_EQ(plat::toWindowsPath((described / "drives/C/Windows").string()), u"C:\\Windows");
    // The package folder beside the example's folder is the root of drive D.
    EXPECT_EQ(plat::toWindowsPath((described / "../package").string()), u"D:\\");
    // The written file's host path lies in a private folder whose name contains
    // "/ostrel-machine-".
    EXPECT_NE(plat::toHostPath(u"C:\\Windows\\Temp\\scratch.txt").find("/ostrel-machine-"), std::string::npos);
}

TEST_F(MachineDescription, LocalTimeUsesTheMachineTimeZone) {
    ASSERT_TRUE(plat::test::loadMachine(exampleMachine()));
    plat::test::setWallClock(1700000000000LL);  // 2023-11-14 22:13:20 UTC
    SYSTEMTIME utc;
    SYSTEMTIME local;
    GetSystemTime(&utc);
    GetLocalTime(&local);
    EXPECT_EQ(utc.wHour, 22);
    // The example's zone puts local time one hour ahead, so hour 22 in UTC is 23 locally, on the
    // same day.
    EXPECT_EQ(local.wHour, 23);
    EXPECT_EQ(local.wDay, 14);
    std::tm tm{};
    ASSERT_TRUE(plat::localtime(plat::now_time_t(), &tm));
    EXPECT_EQ(tm.tm_hour, 23);
    // mktime turns the local time back into the wall clock set above, in seconds: 1700000000000 ms
    // / 1000.
    EXPECT_EQ(plat::mktime(&tm), 1700000000);
    plat::test::resetMachine();
    GetLocalTime(&local);
    EXPECT_EQ(local.wHour, 22);  // the default machine runs on UTC
}

// The clock section sets virtual time and the local date and time the clock
// starts at; the host section reaches the host through the stand-in.
TEST_F(MachineDescription, ClockAndHostSectionsAreApplied) {
    // The process id in the name keeps concurrent runs from sharing the folder.
    const fs::path dir = fs::temp_directory_path() / ("ostrel-clock-" + std::to_string(::getpid()));
    fs::create_directories(dir / "c");
    // offsetMinutes 120 puts local time two hours ahead of UTC, so the local start hour 9 is hour
    // 7 in UTC, as checked below.
    std::ofstream(dir / "m.json") << R"({"timeZone":{"offsetMinutes":120},"drives":[{"letter":"C","folder":"c"}],)"
                                     R"("clock":{"time":"virtual","start":"2017-07-13 09:05:02"},)"
                                     R"("host":{"installCalls":0,"textUnits":5,"language":"de","properties":[9,1]}})";
    std::string error;
    ASSERT_TRUE(plat::test::loadMachine((dir / "m.json").string(), &error)) << error;
    EXPECT_TRUE(plat::test::virtualClockInUse());
    SYSTEMTIME local;
    SYSTEMTIME utc;
    GetLocalTime(&local);
    GetSystemTime(&utc);
    EXPECT_EQ(local.wYear, 2017);
    EXPECT_EQ(local.wMonth, 7);
    EXPECT_EQ(local.wDay, 13);
    EXPECT_EQ(local.wHour, 9);
    EXPECT_EQ(local.wMinute, 5);
    EXPECT_EQ(local.wSecond, 2);
    EXPECT_EQ(utc.wHour, 7);
    const plat::HostSettings host = plat::hostSettings();
    EXPECT_EQ(host.installCalls, 0);
    EXPECT_EQ(host.textUnits, 5u);
    EXPECT_EQ(host.language, "de");
    EXPECT_EQ(host.properties, (std::vector<uint32_t>{9, 1}));
    // The virtual clock is switched off here so the next load's check sees whether that load
    // turned it on.
    plat::test::useVirtualClock(false);

    // Without the sections: the clock is left as it runs and the host asks
    // properties 1 to 9 once, in English, with 4096-unit buffers.
    std::ofstream(dir / "m.json") << R"({"drives":[{"letter":"C","folder":"c"}]})";
    ASSERT_TRUE(plat::test::loadMachine((dir / "m.json").string(), &error)) << error;
    EXPECT_FALSE(plat::test::virtualClockInUse());
    const plat::HostSettings defaults = plat::hostSettings();
    EXPECT_EQ(defaults.installCalls, 1);
    EXPECT_EQ(defaults.textUnits, 4096u);
    EXPECT_EQ(defaults.language, "en");
    EXPECT_EQ(defaults.properties, (std::vector<uint32_t>{1, 2, 3, 4, 5, 6, 7, 8, 9}));
    fs::remove_all(dir);
}

// A machine with drive C: on the folder "c" and a SCSI disk whose storage
// section `change` spoils.
std::string withDisk(const std::function<void(nlohmann::json&)>& change) {
    // The disk's one object, \\.\PhysicalDrive0, is the device object that fault matches are
    // checked against; \\.\PhysicalDrive1 is refused.
    nlohmann::json disk = {
        {"name", "disk0"},
        {"address", {{"path", 0}, {"target", 0}, {"lun", 0}}},
        {"kind", "scsiDisk"},
        {"identity", {{"vendor", "SIMVEND"}, {"product", "SIMDISK"}, {"revision", "A100"}, {"serial", "S1"}}},
        {"objects", {"\\\\.\\PhysicalDrive0"}}};
    nlohmann::json storage = {{"adapters", nlohmann::json::array({{{"name", "sas0"},
                                                                   {"pci", {{"vendor", "1000"}, {"device", "0097"}}},
                                                                   {"service", "plainsas"},
                                                                   {"targets", nlohmann::json::array({disk})}}})}};
    // change edits the storage section before it is embedded, so each case spoils only the field
    // it touches.
    change(storage);
    return nlohmann::json{{"drives", nlohmann::json::array({{{"letter", "C"}, {"folder", "c"}}})}, {"storage", storage}}
        .dump();
}

// The machine of withDisk with one fault that hits what `match` names.
std::string withFault(const nlohmann::json& match) {
    // The action is busy, so the match decides whether the fault is refused, unless the match
    // names something busy cannot act on.
    return withDisk([&](nlohmann::json& s) {
        s["faults"] = {{{"match", match}, {"action", {{"kind", "busy"}}}}};
    });
}

// The machine of withDisk with a short answer on what `match` names.
std::string withShortAnswer(const nlohmann::json& match) {
    return withDisk([&](nlohmann::json& s) {
        // A 4-byte short answer is refused when what the match names moves no data.
        s["faults"] = {{{"match", match}, {"action", {{"kind", "shortAnswer"}, {"bytes", 4}}}}};
    });
}

// The same machine with a management processor.
std::string withProcessor(const std::string& machine) {
    // Parses and reserialises the text, so it can wrap the output of any builder above.
    nlohmann::json described = nlohmann::json::parse(machine);
    described["managementProcessor"] = nlohmann::json::object();
    return described.dump();
}

// `depth` arrays, one inside the other, as the value of "os".
std::string nested(size_t depth) {
    // nested(3) gives "os":[[[]]]; 63 levels still parse and fail only as the wrong type, while 64
    // and more are cut off at the depth limit.
    return R"({"drives":[{"letter":"C","folder":"c"}],"os":)" + std::string(depth, '[') + std::string(depth, ']') + "}";
}

// `text` as a POSIX extended regular expression that matches it literally.
std::string literally(const std::string& text) {
    // A backslash goes before each metacharacter of the extended syntax, so the text a.b\c becomes
    // a\.b\\c.
    std::string pattern;
    for (const char c : text) {
        if (std::strchr(".[]{}()\\*+?^$|", c) != nullptr) {
            pattern += '\\';
        }
        pattern += c;
    }
    return pattern;
}

// A description that cannot be used names the first offending field by its
// JSON path and ends a process that names it with status 14, without a
// sanitizer report; nothing falls back to a default.
TEST_F(MachineDescription, UnusableDescriptionsNameTheFieldByItsPath) {
    // The threadsafe style runs each death test in a freshly started copy of the test program,
    // which runs this test from the start again up to the EXPECT_EXIT.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The process each case runs in makes the folder again: it finds it by this variable.
    const char* given = std::getenv("OSTREL_TEST_DESCRIPTIONS");
    // In the child the variable is already set and names the parent's folder; in the parent the
    // name is built from the process id.
    const fs::path dir = given != nullptr ? fs::path(given)
                                          : fs::temp_directory_path() / ("ostrel-desc-" + std::to_string(::getpid()));
    ::setenv("OSTREL_TEST_DESCRIPTIONS", dir.c_str(), 1);
    fs::create_directories(dir / "c");
    struct Case {
        std::string json;
        std::string reason;
    };
    // "/os" followed by sixty-three "/0" steps is the path where the 64-level limit is passed.
    std::string past64 = "/os";
    for (int level = 2; level <= 64; ++level) {
        past64 += "/0";
    }
    // Every case but the first two has a usable drive C: on the folder "c".
    const Case cases[] = {
        {"{ not json", "malformed JSON"},
        {"[]", ": /: expected an object, found an array"},
        {"{}", ": /drives: is missing"},
        {R"({"drives":[]})", "/drives: at least one drive is needed"},
        {R"({"drives":[{"letter":"CC","folder":"c"}]})", "/drives/0/letter: \"CC\" is not one letter A to Z"},
        {R"({"drives":[{"letter":"C","folder":"c"},{"letter":"c","folder":"c"}]})",
         "/drives/1/letter: drive C: is described twice"},
        {R"({"drives":[{"letter":"C","folder":"absent"}]})", "/drives/0/folder: "},
        {R"({"drives":[{"letter":"C","folder":"c","copy":"yes"}]})", "/drives/0/copy: expected true or false, found a text"},
        {R"({"drives":[{"letter":"C"}]})", "/drives/0/folder: is missing"},
        {R"({"drives":[{"letter":"C","folder":"c","disc":0}]})", "/drives/0/disc: unknown key"},
        {R"({"drives":[7]})", "/drives/0: expected an object, found an integer"},
        {R"({"drives":[{"letter":"D","folder":"c"}]})", "/windowsDirectory: C:\\Windows does not lie on a described drive"},
        {R"({"hostname":"x","drives":[{"letter":"C","folder":"c"}]})", "/hostname: unknown key"},
        {R"({"hostName":7,"drives":[{"letter":"C","folder":"c"}]})", "/hostName: expected a text, found an integer"},
        {R"({"environment":{"A":1},"drives":[{"letter":"C","folder":"c"}]})", "/environment/A: expected a text"},
        {R"({"environment":{"A=B":"1"},"drives":[{"letter":"C","folder":"c"}]})", "/environment/A=B: a variable name"},
        {R"({"os":{"major":-1},"drives":[{"letter":"C","folder":"c"}]})", "/os/major: -1 is out of range 0..4294967295"},
        {R"({"os":{"productType":300},"drives":[{"letter":"C","folder":"c"}]})", "/os/productType: 300 is out of range 1..3"},
        {R"({"os":{"build":"x"},"drives":[{"letter":"C","folder":"c"}]})", "/os/build: expected an integer, found a text"},
        {R"({"processorArchitecture":70000,"drives":[{"letter":"C","folder":"c"}]})",
         "/processorArchitecture: 70000 is out of range 0..65535"},
        {R"({"locale":1.5,"drives":[{"letter":"C","folder":"c"}]})", "/locale: expected an integer, found a fraction"},
        {R"({"timeZone":{"offsetMinutes":4294967356},"drives":[{"letter":"C","folder":"c"}]})",
         "/timeZone/offsetMinutes: 4294967356 is out of range -840..840"},
        {R"({"currentDirectory":"Q:\\","drives":[{"letter":"C","folder":"c"}]})", "/currentDirectory: Q:\\ is not"},
        {R"({"currentDirectory":"work","drives":[{"letter":"C","folder":"c"}]})", "/currentDirectory: work is not"},
        {R"({"clock":{"time":"fast"},"drives":[{"letter":"C","folder":"c"}]})", "/clock/time: \"fast\" is neither"},
        {R"({"clock":{"start":"2017-02-29 10:00:00"},"drives":[{"letter":"C","folder":"c"}]})", "/clock/start: "},
        {R"({"clock":{"start":"2017-07-13T09:05:02"},"drives":[{"letter":"C","folder":"c"}]})", "/clock/start: "},
        {R"({"clock":{"start":"2017-07-13 24:00:00"},"drives":[{"letter":"C","folder":"c"}]})", "/clock/start: "},
        {R"({"host":{"installCalls":3},"drives":[{"letter":"C","folder":"c"}]})", "/host/installCalls: 3 is out of range 0..2"},
        {R"({"host":{"properties":[1,-2]},"drives":[{"letter":"C","folder":"c"}]})", "/host/properties/1: -2 is out of range"},
        {R"({"host":{"_comment":"ok","language":null},"drives":[{"letter":"C","folder":"c"}]})",
         "/host/language: expected a text, found null"},
        {R"({"a/b~":1,"drives":[{"letter":"C","folder":"c"}]})", "/a~1b~0: unknown key"},
        // What the JSON parser would take, or crash on.
        {nested(63), "/os: expected an object, found an array"},
        {nested(64), past64 + ": nested deeper than 64 levels"},
        {nested(20000), past64 + ": nested deeper than 64 levels"},
        {R"({"os":{"productType":300,"productType":3},"drives":[{"letter":"C","folder":"c"}]})",
         "/os/productType: is given twice in one object"},
        {R"({"os":{"major":1e400},"drives":[{"letter":"C","folder":"c"}]})",
         "/os/major: the number 1e400 is out of range"},
        {R"({"host":{"properties":[1,)" + std::string(400, '9') + R"(]},"drives":[{"letter":"C","folder":"c"}]})",
         "/host/properties/1: the number 999"},
        {"-1e999", ": /: the number -1e999 is out of range"},
        // Values that cannot be right.
        {withDisk([](auto& s) { s["adapters"][0]["pci"]["vendor"] = "-1"; }),
         "/storage/adapters/0/pci/vendor: \"-1\" is not hexadecimal"},
        {withDisk([](auto& s) { s["adapters"][0]["pci"]["device"] = "0x97"; }),
         "/storage/adapters/0/pci/device: \"0x97\" is not hexadecimal"},
        {withDisk([](auto& s) { s["adapters"][0]["pci"]["device"] = " 97"; }),
         "/storage/adapters/0/pci/device: \" 97\" is not hexadecimal"},
        {withDisk([](auto& s) { s["adapters"][0]["targets"][0]["identity"]["serial"] = "S1\n"; }),
         "/storage/adapters/0/targets/0/identity/serial: holds the byte 0x0A, outside printable ASCII"},
        {withDisk([](auto& s) { s["adapters"][0]["targets"][0]["identity"]["vendor"] = "SIM\u00e9"; }),
         "/storage/adapters/0/targets/0/identity/vendor: holds the byte 0xC3"},
        {withDisk([](auto& s) { s["adapters"][0]["targets"][0]["identity"]["product"] = "DISK\x7f"; }),
         "/storage/adapters/0/targets/0/identity/product: holds the byte 0x7F"},
        {withDisk([](auto& s) { s["adapters"][0]["targets"][0]["identity"]["revision"] = "A\t00"; }),
         "/storage/adapters/0/targets/0/identity/revision: holds the byte 0x09"},
        {withDisk([](auto& s) { s["adapters"][0]["targets"][0]["identity"]["naa"] = "1"; }),
         "/storage/adapters/0/targets/0/identity/naa: \"1\" is not an NAA name"},
        {withDisk([](auto& s) { s["adapters"][0]["targets"][0]["identity"]["naa"] = "4000C5001234ABCD"; }),
         "/storage/adapters/0/targets/0/identity/naa: \"4000C5001234ABCD\" is not an NAA name"},
        {withDisk([](auto& s) {
             s["faults"] = {{{"match", nlohmann::json::object()}, {"action", {{"kind", "delay"}, {"milliseconds", 4294967295}}}}};
         }),
         "/storage/faults/0/action/milliseconds: 4294967295 is out of range 0..4294967294"},
        {withDisk([](auto& s) { s["requestLog"] = "c"; }), "/storage/requestLog: "},
        {withFault({{"object", "Q:\\image.bin"}}), "/storage/faults/0/match/object: \"Q:\\image.bin\" is no device object"},
        {withFault({{"object", "\\\\.\\PhysicalDrive1"}}),
         "/storage/faults/0/match/object: \"\\\\.\\PhysicalDrive1\" is no device object of the machine"},
        {withFault({{"transport", "SCSI_PASSTHROUGH_DIRECT"}}),
         "/storage/faults/0/match/transport: \"SCSI_PASSTHROUGH_DIRECT\" is no transport"},
        // A miniport request goes by its driver's signature.
        {withFault({{"transport", "IOCTL_SCSI_MINIPORT"}}), "/storage/faults/0/match/transport: "},
        {withFault({{"target", "disk1"}}), "/storage/faults/0/match/target: \"disk1\" names no target"},
        {withFault({{"command", "INQUIRE"}}), "/storage/faults/0/match/command: \"INQUIRE\" is no command"},
        {withFault({{"command", "ATA 0x1FF"}}), "/storage/faults/0/match/command: \"ATA 0x1FF\" is no command"},
        {withFault({{"target", "sas1/0:0:0"}}), "/storage/faults/0/match/target: \"sas1/0:0:0\" names no target"},
        // A target gets only what its adapter carries to it.
        {withFault({{"transport", "CSMISAS"}, {"target", "sas0/0:0:0"}}),
         "/storage/faults/0/match/target: \"sas0/0:0:0\" gets only a SCSI pass-through request, "},
        {withFault({{"transport", "DEFERRED_UPDATE"}, {"target", "sas0/0:0:0"}}),
         "/storage/faults/0/match/target: \"sas0/0:0:0\" gets only "},
        // A port's request it does not know is refused before any fault.
        {withFault({{"command", "CSMI 0x00000030"}}),
         "/storage/faults/0/match/command: \"CSMI 0x00000030\" is logged only for a request refused"},
        // Faults that could never fire: on a request that carries no ATA
        // command, on the channel library of a management processor the
        // machine lacks.
        {withFault({{"command", "INQUIRY"}, {"ataCommand", 0xEC}}),
         "/storage/faults/0/match/ataCommand: \"INQUIRY\" carries no ATA command"},
        {withFault({{"opcode", 0x12}, {"ataCommand", 0xEC}}),
         "/storage/faults/0/match/ataCommand: opcode 0x12 carries no ATA command"},
        {withFault({{"object", "BrlCi.dll"}}), "/storage/faults/0/match/object: \"BrlCi.dll\" is the channel library"},
        {withFault({{"command", "BrlCiSend"}}), "/storage/faults/0/match/command: \"BrlCiSend\" is a call"},
        // A short answer on requests that never move data.
        {withShortAnswer({{"transport", "SCSI_RESCAN_BUS"}}),
         "/storage/faults/0/action/kind: \"shortAnswer\" has nothing to cut: \"SCSI_RESCAN_BUS\" moves no data"},
        {withShortAnswer({{"command", "CISS RESCAN"}}),
         "/storage/faults/0/action/kind: \"shortAnswer\" has nothing to cut: \"CISS RESCAN\" moves no data"},
        {withShortAnswer({{"command", "PROPERTY 5 QUERY 1"}}), "/storage/faults/0/action/kind: "},
        {withShortAnswer({{"command", "BUS DEVICE RESET"}}), "/storage/faults/0/action/kind: "},
        {withProcessor(withShortAnswer({{"command", "BrlCiCreate"}})), "/storage/faults/0/action/kind: "},
        {withProcessor(withShortAnswer({{"command", "BrlCiInitialize"}})),
         "/storage/faults/0/action/kind: \"shortAnswer\" has nothing to cut: \"BrlCiInitialize\" moves no data"},
        {withProcessor(withShortAnswer({{"command", "BrlCiClose"}})),
         "/storage/faults/0/action/kind: \"shortAnswer\" has nothing to cut: \"BrlCiClose\" moves no data"},
        // No fault acts on a deferred-update sleep, nor a busy on a file call.
        {withFault({{"command", "SLEEP"}}),
         "/storage/faults/0/action/kind: \"busy\" cannot act on what the match names (a deferred-update sleep)"},
        {withFault({{"object", "C:\\image.bin"}, {"command", "fread"}}),
         "/storage/faults/0/action/kind: \"busy\" cannot act on what the match names (a file call)"},
        {withShortAnswer({{"command", "SLEEP"}}),
         "/storage/faults/0/action/kind: \"shortAnswer\" has nothing to cut: \"SLEEP\" moves no data"},
        {withShortAnswer({{"command", "RESCAN BUS"}}),
         "/storage/faults/0/action/kind: \"shortAnswer\" has nothing to cut: \"RESCAN BUS\" moves no data"},
        {withShortAnswer({{"command", "CISS PASS-THROUGH"}}),
         "/storage/faults/0/action/kind: \"shortAnswer\" has nothing to cut: \"CISS PASS-THROUGH\" moves no data"},
        // A short answer a device does not notice: on a device's request, and a boolean.
        {withDisk([](auto& s) {
             s["faults"] = {{{"match", {{"command", "WRITE BUFFER"}}},
                             {"action", {{"kind", "shortAnswer"}, {"bytes", 4}, {"unnoticed", true}}}}};
         }),
         "/storage/faults/0/action: \"unnoticed\" needs a match that names a target"},
        {withDisk([](auto& s) {
             s["faults"] = {{{"match", {{"target", "disk0"}}},
                             {"action", {{"kind", "shortAnswer"}, {"bytes", 4}, {"unnoticed", 1}}}}};
         }),
         "/storage/faults/0/action/unnoticed: "},
        {withDisk([](auto& s) {
             s["faults"] = {{{"match", {{"target", "disk0"}}},
                             {"action", {{"kind", "longAnswer"}, {"bytes", 4}, {"unnoticed", true}}}}};
         }),
         "/storage/faults/0/action/unnoticed: "},
    };
    // In a child process, each case points OSTREL_MACHINE at m.json and asks for the current
    // machine. The child must exit with kUnusableDescription and print the file's path and the
    // reason.
    for (const Case& c : cases) {
        // Traces are cut to 200 characters, because nested(20000) alone is 40000 brackets long.
        SCOPED_TRACE(c.json.substr(0, 200));
        std::ofstream(dir / "m.json") << c.json;
        EXPECT_EXIT(
            {
                ::setenv("OSTREL_MACHINE", (dir / "m.json").c_str(), 1);
                sim::currentMachine();
            },
            testing::ExitedWithCode(sim::kUnusableDescription),
            "ostrel: machine description " + literally((dir / "m.json").string()) + "(: .*)?" + literally(c.reason));
    }
    ::unsetenv("OSTREL_TEST_DESCRIPTIONS");
    std::string error;
    // Loading a missing file does not end the process; the reason comes back in the error text.
    EXPECT_FALSE(plat::test::loadMachine((dir / "absent.json").string(), &error));
    EXPECT_NE(error.find("cannot be read"), std::string::npos) << error;
    // A fault may name the machine's objects, transports, targets and their addresses.
    std::ofstream(dir / "m.json") << withFault({{"object", "\\\\?\\physicaldrive0"},
                                                {"transport", "SCSI_PASS_THROUGH_DIRECT"},
                                                {"target", "disk0"}});
    // The device object is also accepted in "\\?\" form and in lower case.
    ASSERT_TRUE(plat::test::loadMachine((dir / "m.json").string(), &error)) << error;
    // The channel library can be named in a match once the machine has a management processor.
    std::ofstream(dir / "m.json") << withProcessor(withDisk([](nlohmann::json& s) {
        s["faults"] = {{{"match", {{"object", "BrlCi.dll"}}}, {"action", {{"kind", "returnCode"}, {"code", 20}}}}};
    }));
    EXPECT_TRUE(plat::test::loadMachine((dir / "m.json").string(), &error)) << error;
    // An ATA command goes with ATA PASS-THROUGH(16) and the ATA pass-through requests.
    for (const nlohmann::json& match : {nlohmann::json{{"command", "ATA PASS-THROUGH(16)"}, {"ataCommand", 0xEC}},
                                        nlohmann::json{{"command", "IDENTIFY DEVICE"}, {"ataCommand", 0xEC}},
                                        nlohmann::json{{"opcode", 0x85}, {"ataCommand", 0x92}},
                                        nlohmann::json{{"opcode", 0xEC}, {"ataCommand", 0xEC}}}) {
        // Each match pairs an ataCommand with ATA PASS-THROUGH(16) or an ATA pass-through request,
        // by name or by opcode, and each must load.
        std::ofstream(dir / "m.json") << withFault(match);
        EXPECT_TRUE(plat::test::loadMachine((dir / "m.json").string(), &error)) << match.dump() << ": " << error;
    }
    // A short answer its device does not notice names the device.
    std::ofstream(dir / "m.json") << withDisk([](nlohmann::json& s) {
        s["faults"] = {{{"match", {{"target", "disk0"}, {"command", "WRITE BUFFER"}}},
                        {"action", {{"kind", "shortAnswer"}, {"bytes", 4}, {"unnoticed", true}}}}};
    });
    // The same unnoticed short answer that was refused with no target loads once the match names
    // disk0.
    EXPECT_TRUE(plat::test::loadMachine((dir / "m.json").string(), &error)) << error;
    // fread moves data, so a short answer on it loads even though a busy is refused on file calls.
    std::ofstream(dir / "m.json") << withShortAnswer({{"object", "C:\\image.bin"}, {"command", "fread"}});
    EXPECT_TRUE(plat::test::loadMachine((dir / "m.json").string(), &error)) << error;
    // Each of these transports is one the sas0 target gets, unlike CSMISAS and DEFERRED_UPDATE
    // above.
    for (const char* transport : {"SCSI_PASS_THROUGH_DIRECT", "DISK_GET_DRIVE_GEOMETRY", "STORAGE_QUERY_PROPERTY"}) {
        std::ofstream(dir / "m.json") << withFault({{"transport", transport}, {"target", "sas0/0:0:0"}});
        EXPECT_TRUE(plat::test::loadMachine((dir / "m.json").string(), &error)) << error;
    }
    // Commands go by the names the request log gives them, named or numbered.
    for (const char* command : {"INQUIRY", "0xC1", "BMIC WRITE 0x68", "ATA 0x25", "NVME IDENTIFY", "SMP 0x01",
                                "CSMI GET PHY INFO", "CSMI 7", "AACAPI 0x00002", "CSMI TUNNEL",
                                "PROPERTY 2 QUERY 0", "DRIVE GEOMETRY", "RESCAN BUS", "CISS RESCAN", "BrlCiSend"}) {
        // Each command goes alone into a one-millisecond delay fault, on a machine with a
        // management processor so that BrlCiSend is known.
        std::ofstream(dir / "m.json") << withProcessor(withDisk([&](nlohmann::json& s) {
            s["faults"] = {{{"match", {{"command", command}}}, {"action", {{"kind", "delay"}, {"milliseconds", 1}}}}};
        }));
        EXPECT_TRUE(plat::test::loadMachine((dir / "m.json").string(), &error)) << command << ": " << error;
    }
    // A short answer goes on requests that move data, and on any request a fault does not name.
    for (const nlohmann::json& match :
         {nlohmann::json{{"command", "BrlCiSend"}}, nlohmann::json{{"command", "PROPERTY 5 QUERY 0"}},
          nlohmann::json{{"command", "WRITE BUFFER"}}, nlohmann::json{{"transport", "NvmeMini"}},
          nlohmann::json::object()}) {
        // The empty match names no request, and a short answer on it still loads.
        std::ofstream(dir / "m.json") << withProcessor(withShortAnswer(match));
        EXPECT_TRUE(plat::test::loadMachine((dir / "m.json").string(), &error)) << match.dump() << ": " << error;
    }
    // Comments are skipped wherever they stand, and the fields they sit among are read.
    std::ofstream(dir / "m.json") << R"({"_comment":"x","os":{"_comment_v":1,"major":6},)"
                                     R"("drives":[{"_comment":[],"letter":"c","folder":"c"}]})";
    ASSERT_TRUE(plat::test::loadMachine((dir / "m.json").string(), &error)) << error;
    // Keys that begin with "_comment" are skipped whatever their value, while fields beside them,
    // such as major, are still read.
    EXPECT_EQ(sim::currentMachine()->os.major, 6u);
    // The lower-case letter "c" is stored as 'C'.
    EXPECT_EQ(sim::currentMachine()->drives.at(0).letter, 'C');
    // A missing drive folder is never created.
    EXPECT_FALSE(fs::exists(dir / "absent"));
    // The folder is removed only after the last load that reads from it.
    fs::remove_all(dir);
}

} // namespace
