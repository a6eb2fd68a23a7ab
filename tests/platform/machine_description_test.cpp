// Machine descriptions: identity, drives, time zone and environment.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "platform/clock.h"
#include "platform/environment.h"
#include "platform/file.h"
#include "platform/system_info.h"
#include "platform/testing.h"
#include "sim/machine.h"

namespace {

namespace fs = std::filesystem;

std::string exampleMachine() {
    const char* source = std::getenv("OSTREL_SOURCE_DIR");
    return std::string(source != nullptr ? source : OSTREL_SOURCE_DIR_FALLBACK) + "/examples/machine/machine.json";
}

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
    EXPECT_EQ(version.dwMajorVersion, 10u);
    EXPECT_EQ(version.dwBuildNumber, 17763u);
    EXPECT_EQ(version.wProductType, VER_NT_SERVER);
    WCHAR name[64];
    DWORD size = 64;
    ASSERT_TRUE(GetComputerNameExW(ComputerNameDnsFullyQualified, name, &size));
    EXPECT_EQ(std::u16string(name), u"simsrv01.lab.example.test");
    size = 4;
    EXPECT_FALSE(GetComputerNameW(name, &size));
    EXPECT_EQ(size, 9u);
    std::string fqdn;
    EXPECT_TRUE(plat::resolveHostName(plat::hostName(), &fqdn));
    EXPECT_EQ(fqdn, "simsrv01.lab.example.test");
    EXPECT_FALSE(plat::resolveHostName("elsewhere", &fqdn));
    EXPECT_EQ(GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SSHORTDATE, name, 64), 9);
    EXPECT_EQ(std::u16string(name), u"M/d/yyyy");
    EXPECT_STREQ(plat::getenv("COMPUTERNAME"), "SIMSRV01");
    // The drive is a private copy: writing to it leaves the example untouched.
    FILE* f = _wfopen(u"C:\\Windows\\Temp\\scratch.txt", u"w");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    const fs::path described = fs::path(exampleMachine()).parent_path();
    EXPECT_FALSE(fs::exists(described / "drives/C/Windows/Temp/scratch.txt"));
    // Host paths in the described folders name the same places on the drives.
    EXPECT_EQ(plat::toWindowsPath((described / "drives/C/Windows").string()), u"C:\\Windows");
    EXPECT_EQ(plat::toWindowsPath((described / "../package").string()), u"D:\\");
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
    EXPECT_EQ(local.wHour, 23);
    EXPECT_EQ(local.wDay, 14);
    std::tm tm{};
    ASSERT_TRUE(plat::localtime(plat::now_time_t(), &tm));
    EXPECT_EQ(tm.tm_hour, 23);
    EXPECT_EQ(plat::mktime(&tm), 1700000000);
    plat::test::resetMachine();
    GetLocalTime(&local);
    EXPECT_EQ(local.wHour, 22);  // the default machine runs on UTC
}

TEST_F(MachineDescription, MalformedDescriptionsAreRejectedWithAReason) {
    const fs::path dir = fs::temp_directory_path() / ("ostrel-desc-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    struct Case {
        const char* json;
        const char* reason;
    };
    const Case cases[] = {
        {"{ not json", "malformed JSON"},
        {"[]", "top level"},
        {"{}", "drives"},
        {R"({"drives":[{"letter":"CC","folder":"c"}]})", "one-letter"},
        {R"({"drives":[{"letter":"C","folder":"c"},{"letter":"c","folder":"d"}]})", "twice"},
        {R"({"drives":[{"letter":"D","folder":"d"}]})", "windowsDirectory"},
        {R"({"hostName":7,"drives":[{"letter":"C","folder":"c"}]})", "hostName"},
        {R"({"environment":{"A":1},"drives":[{"letter":"C","folder":"c"}]})", "environment variable"},
        {R"({"os":{"major":-1},"drives":[{"letter":"C","folder":"c"}]})", "\"major\" is out of range"},
        {R"({"processorArchitecture":70000,"drives":[{"letter":"C","folder":"c"}]})", "out of range"},
        {R"({"locale":1.5,"drives":[{"letter":"C","folder":"c"}]})", "\"locale\" has the wrong type"},
        {R"({"timeZone":{"offsetMinutes":4294967356},"drives":[{"letter":"C","folder":"c"}]})", "out of range"},
        {R"({"currentDirectory":"Q:\\","drives":[{"letter":"C","folder":"c"}]})", "currentDirectory"},
        {R"({"currentDirectory":"work","drives":[{"letter":"C","folder":"c"}]})", "currentDirectory"},
        {R"({"drives":[{"letter":"C"}]})", "needs a \"folder\""},
        {R"({"drives":[7]})", "must be an object"},
    };
    for (const Case& c : cases) {
        std::ofstream(dir / "m.json") << c.json;
        std::string error;
        EXPECT_FALSE(plat::test::loadMachine((dir / "m.json").string(), &error)) << c.json;
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    }
    std::string error;
    EXPECT_FALSE(plat::test::loadMachine((dir / "absent.json").string(), &error));
    fs::remove_all(dir);
}

} // namespace
