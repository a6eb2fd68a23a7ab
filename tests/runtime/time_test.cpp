/*
 * Tests CommonTime and KernelInfo against fake sources and against the simulated machine.
 * CommonTime reads a calendar value through a TimeInterface's now(), converts it through
 * localTime(), and the tests check its "Mon D HH:MM:SS" text, its broken-down record and the
 * exception each failing step raises. KernelInfo copies the text fields of an UnameRecord filled
 * by an UnameInterface; the fakes here fill chosen fields or every byte. The later tests drive the
 * global uname implementation against sim::Machine settings and the sockets layer, and tests that
 * replace the current machine put the default one back with resetMachine.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <ctime>
#include <string>

#include "os_common/operating_system/KernelInfo.h"
#include "os_common/operating_system/UnameImpl.h"
#include "os_common/timing/CommonTime.h"
#include "os_common/timing/TimeInterface.h"
#include "platform/sockets.h"
#include "platform/system_info.h"
#include "platform/testing.h"
#include "sim/machine.h"

namespace {

// A time source answering fixed values.
class FixedTime : public TimeInterface {
public:
    // Answers whatever calendar holds, so a test can make the calendar step fail by storing -1
    // before calling update.
    int64_t now() override { return calendar; }
    // Ignores its argument and hands out the stored record, or nullptr when convertible is false,
    // which is how the tests reach the null-local-time failure.
    const std::tm* localTime(int64_t) override { return convertible ? &local : nullptr; }

    int64_t calendar = 1000;
    bool convertible = true;
    // Value-initialised, so every field is zero until a test assigns a record from brokenDown.
    std::tm local{};
};

// Builds a record whose month is zero-based as std::tm requires, so 0 is January and 11 is
// December in the cases below.
std::tm brokenDown(int month, int day, int hour, int minute, int second)
{
    std::tm t{};
    t.tm_mon = month;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    // Year, weekday and year-day get fixed values that the format test checks come through
    // untouched.
    t.tm_year = 126;
    t.tm_wday = 1;
    t.tm_yday = 4;
    return t;
}

// The day of the month is printed without padding ("Jan 5") while hour, minute and second always
// take two digits ("09:03:07").
TEST(CommonTimeTest, FormatsMonthDayAndClock)
{
    struct Case {
        std::tm time;
        const char* text;
    };
    const Case cases[] = {
        {brokenDown(0, 5, 9, 3, 7), "Jan 5 09:03:07"},
        {brokenDown(2, 1, 0, 0, 0), "Mar 1 00:00:00"},
        {brokenDown(11, 31, 23, 59, 59), "Dec 31 23:59:59"},
    };
    for (const Case& c : cases) {
        FixedTime source;
        source.local = c.time;
        // No update() is called before toString, so construction itself reads the source once.
        const CommonTime time(source);
        EXPECT_EQ(time.toString(), c.text);
        ASSERT_NE(time.brokenDown(), nullptr);
        // The record handed back keeps the source's year and year-day, not only the fields the
        // text shows.
        EXPECT_EQ(time.brokenDown()->tm_year, 126);
        EXPECT_EQ(time.brokenDown()->tm_yday, 4);
    }
}

TEST(CommonTimeTest, MonthNames)
{
    // Indices outside 0 to 11, such as -1 and 12, give an empty name rather than failing.
    const std::pair<int, const char*> cases[] = {{0, "Jan"}, {5, "Jun"}, {11, "Dec"}, {-1, ""}, {12, ""}};
    for (const auto& [index, name] : cases) {
        EXPECT_EQ(monthName(index), name) << index;
    }
}

TEST(CommonTimeTest, FailedUpdateKeepsNoTimeAndPrintsError)
{
    FixedTime source;
    source.local = brokenDown(0, 5, 9, 3, 7);
    CommonTime time(source);

    // A calendar value of -1 makes the first step of update fail.
    source.calendar = -1;
    try {
        time.update();
        FAIL() << "no exception";
    } catch (const CommonTime::BadCalendarTimeException& e) {
        EXPECT_STREQ(e.what(), "Failed to get calendar time_t");
        // file() reports a fixed backslash path, not the path of the test.
        EXPECT_EQ(e.file(), "..\\os_common\\timing\\commonTime");
    }
    // After a failed update the time holds no record and its text turns to "ERROR".
    EXPECT_EQ(time.brokenDown(), nullptr);
    EXPECT_EQ(time.toString(), "ERROR");

    // The calendar step now succeeds but conversion yields null, which raises the second exception
    // type while the text stays "ERROR".
    source.calendar = 1000;
    source.convertible = false;
    EXPECT_THROW(time.update(), CommonTime::NullLocalTimeTimeException);
    EXPECT_EQ(time.toString(), "ERROR");

    // Once both steps succeed again, update restores a readable time, so a failure does not stick.
    source.convertible = true;
    time.update();
    EXPECT_EQ(time.toString(), "Jan 5 09:03:07");
}

TEST(CommonTimeTest, CopyKeepsItsOwnTime)
{
    FixedTime source;
    source.local = brokenDown(0, 5, 9, 3, 7);
    CommonTime original(source);
    const CommonTime copy(original);
    // The source changes after the copy is taken; only original.update rereads it, so the copy
    // keeps its own record rather than reading the shared source.
    source.local = brokenDown(1, 6, 10, 4, 8);
    original.update();
    EXPECT_EQ(copy.toString(), "Jan 5 09:03:07");
    EXPECT_EQ(original.toString(), "Feb 6 10:04:08");
}

// The default constructor reads the simulated machine's wall clock instead of an injected source.
TEST(CommonTimeTest, ReadsTheMachineClock)
{
    plat::test::resetMachine();
    plat::test::VirtualClockScope clock;
    plat::test::setWallClock(1799139787000); // 2027-01-05 09:03:07 UTC
    const CommonTime time; // the default machine's local time is UTC
    EXPECT_EQ(time.toString(), "Jan 5 09:03:07");
    ASSERT_NE(time.brokenDown(), nullptr);
    // tm_year counts years from 1900, so 127 matches the year named beside the wall-clock value.
    EXPECT_EQ(time.brokenDown()->tm_year, 127);
}

// An uname source that fills chosen fields and answers a chosen result.
class PartialUname : public UnameInterface {
public:
    // Fills only two fields and reports failure; the test shows load still copies what was filled
    // and leaves the rest empty.
    bool uname(UnameRecord* record) override
    {
        std::strcpy(record->sysname, "Windows");
        std::strcpy(record->machine, "9");
        return false;
    }
};

TEST(KernelInfoTest, LoadCopiesTheFilledFieldsAndPrintsFiveLines)
{
    KernelInfo info;
    PartialUname source;
    info.load(&source);
    EXPECT_EQ(info.getName(), "Windows");
    EXPECT_EQ(info.getArchitecture(), "9");
    EXPECT_EQ(info.getNode(), "");
    // Five labelled lines in the order Name, Version, Node, Release, Arch, each label padded to
    // the same width.
    EXPECT_EQ(info.toString(), "Name:    Windows\nVersion: \nNode:    \nRelease: \nArch:    9\n");
}

// An uname source that fills every byte of every field, terminators included.
class UnterminatedUname : public UnameInterface {
public:
    bool uname(UnameRecord* record) override
    {
        // Writes 'x' over the whole record so no field has a terminating zero.
        std::memset(static_cast<void*>(record), 'x', sizeof(*record));
        return true;
    }
};

// load keeps at most 39 characters of each field even when it finds no terminator.
TEST(KernelInfoTest, UnterminatedFieldsAreCutTo39Characters)
{
    KernelInfo info;
    UnterminatedUname source;
    info.load(&source);
    const std::string cut(39, 'x');
    for (const std::string& text :
         {info.getName(), info.getNode(), info.getRelease(), info.getVersion(), info.getArchitecture()}) {
        EXPECT_EQ(text, cut);
    }
}

// A null source is refused with NullUnameException, whose what() and file() are both fixed texts.
TEST(KernelInfoTest, LoadWithoutSourceThrows)
{
    KernelInfo info;
    try {
        info.load(nullptr);
        FAIL() << "no exception";
    } catch (const KernelInfo::NullUnameException& e) {
        EXPECT_STREQ(e.what(), "Pointer to uname interface null");
        EXPECT_EQ(e.file(), "..\\os_common\\operating_system\\kernelInfo");
    }
}

TEST(KernelInfoTest, UnameDescribesTheMachine)
{
    plat::test::resetMachine();
    // With no record to fill, uname reports failure instead of writing anywhere.
    EXPECT_FALSE(globalUnameImpl().uname(nullptr));

    UnameRecord record{};
    // The expected texts below are built from the same platform calls, so the test checks how
    // uname formats them rather than fixed values.
    ASSERT_TRUE(globalUnameImpl().uname(&record));
    SYSTEM_INFO system{};
    GetNativeSystemInfo(&system);
    OSVERSIONINFOEXW version{};
    version.dwOSVersionInfoSize = sizeof(version);
    ASSERT_TRUE(GetVersionExW(&version));
    std::string fullyQualified;
    ASSERT_TRUE(plat::resolveHostName(plat::hostName(), &fullyQualified));

    KernelInfo info;
    info.load(&globalUnameImpl());
    EXPECT_EQ(info.getName(), "Windows");
    // The architecture is the decimal number of wProcessorArchitecture, the release is
    // "major.minor" and the version is "SP n Build m".
    EXPECT_EQ(info.getArchitecture(), std::to_string(system.wProcessorArchitecture));
    EXPECT_EQ(info.getRelease(),
              std::to_string(version.dwMajorVersion) + "." + std::to_string(version.dwMinorVersion));
    EXPECT_EQ(info.getVersion(), "SP " + std::to_string(version.wServicePackMajor) + " Build " +
                                     std::to_string(version.dwBuildNumber));
    EXPECT_EQ(info.getNode(), fullyQualified);
}

TEST(KernelInfoTest, NodeNameFailuresLeaveTheOtherTextsFilled)
{
    struct Case {
        const char* name;
        const char* hostName;
        const char* fullyQualifiedName;
        const char* node;
    };
    // Either an empty host name or a fully qualified name longer than 39 characters makes uname
    // report failure; the second case is cut to its first 39 characters.
    const Case cases[] = {
        {"no host name to resolve", "", "", ""},
        {"node name cut to 39 characters", "averyveryverylonghostname",
         "averyveryverylonghostname.example.internal.test", "averyveryverylonghostname.example.inter"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto machine = sim::Machine::makeDefault();
        machine->hostName = c.hostName;
        machine->fullyQualifiedName = c.fullyQualifiedName;
        sim::setCurrentMachine(std::move(machine));

        UnameRecord record{};
        // uname reports failure here, yet load below still fills every other field and the node
        // with what it could get.
        EXPECT_FALSE(globalUnameImpl().uname(&record));
        KernelInfo info;
        info.load(&globalUnameImpl());
        EXPECT_EQ(info.getNode(), c.node);
        EXPECT_EQ(info.getName(), "Windows");
        EXPECT_FALSE(info.getRelease().empty());
        EXPECT_FALSE(info.getVersion().empty());
        EXPECT_FALSE(info.getArchitecture().empty());
    }
    // Puts back the default machine so later tests do not inherit the odd host names.
    plat::test::resetMachine();
}

TEST(KernelInfoTest, UnameLooksTheNodeUpThroughTheSocketsLayerAndStopsIt)
{
    auto unresolvable = sim::Machine::makeDefault();
    unresolvable->fullyQualifiedName = "";
    sim::setCurrentMachine(std::move(unresolvable));
    // WSACleanup failing with SOCKET_ERROR is how the test sees that the layer has not been
    // started.
    EXPECT_EQ(WSACleanup(), SOCKET_ERROR) << "the layer starts stopped";
    UnameRecord record{};
    EXPECT_FALSE(globalUnameImpl().uname(&record));
    // The host-not-found code left in the sockets layer's last error shows the failed look-up went
    // through that layer.
    EXPECT_EQ(WSAGetLastError(), WSAHOST_NOT_FOUND) << "the name was resolved by the sockets layer";
    EXPECT_EQ(WSACleanup(), SOCKET_ERROR) << "and the layer stopped after the failed resolution";

    plat::test::resetMachine();
    ASSERT_TRUE(globalUnameImpl().uname(&record));
    EXPECT_EQ(WSACleanup(), SOCKET_ERROR) << "stopped after a successful look-up";

    // A caller's own start of the layer outlives the look-up.
    WSADATA data{};
    // The caller's own start keeps the layer running across the look-up: the first cleanup
    // succeeds, and only the second finds it stopped.
    ASSERT_EQ(WSAStartup(MAKEWORD(2, 2), &data), 0);
    ASSERT_TRUE(globalUnameImpl().uname(&record));
    EXPECT_EQ(WSACleanup(), 0);
    EXPECT_EQ(WSACleanup(), SOCKET_ERROR);
}

} // namespace
