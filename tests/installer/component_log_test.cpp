#include <gtest/gtest.h>

#include <string>

#include "Source/basecomp/CmpLog.h"
#include "platform/file.h"
#include "platform/testing.h"
#include "startup_fixture.h"

namespace {

TEST(ComponentLog, DefaultEntriesLieInTheSystemDriveLogFolder)
{
    plat::test::resetMachine();
    const CCmpLog log(nullptr, nullptr);
    ASSERT_EQ(log.Entries().size(), 2u);
    EXPECT_EQ(log.Entries()[0].directory, u"C:\\ridurerad\\log\\");
    EXPECT_EQ(log.Entries()[0].fileName, u"brlsetup.log");
    EXPECT_EQ(log.GetVerboseLogDirectory(), u"C:\\ridurerad\\log\\");
    const std::u16string name = log.GetVerboseLogName();
    EXPECT_EQ(name.rfind(u"_ZK", 0), 0u);
    EXPECT_EQ(name.find(u'.'), name.rfind(u'.'));
    EXPECT_NE(name.find(u'.'), std::u16string::npos);
}

TEST(ComponentLog, DestinationsAndSeverities)
{
    struct Case {
        DWORD destination;
        DWORD severity;
        const char* main;
        bool verbose;  // a line reached the verbose log
    };
    const Case cases[] = {
        {0, 0, "text", false},
        {0, 2, "**ERROR** - text", false},
        {1, 0, "", true},
        {2, 0, "", true},
        {3, 1, "**WARNING** - text", true},
        {4, 3, "**CRITICAL** - text", true},
        {5, 0, "", false},
    };
    for (const Case& c : cases) {
        plat::test::resetMachine();
        CCmpLog log(u"verbose.log", nullptr);
        log.SetVerbose(1);
        ASSERT_EQ(log.Open(), 0u);
        log.Log(c.destination, c.severity, "..\\Source\\basecomp\\BaseComponent.cpp", 121, "%s", "text");
        ASSERT_EQ(log.Close(), 0u);
        EXPECT_EQ(installertest::readFile(u"C:\\ridurerad\\log\\brlsetup.log"), c.main) << c.destination;
        const std::string verbose = installertest::readFile(u"C:\\ridurerad\\log\\verbose.log");
        EXPECT_EQ(!verbose.empty(), c.verbose) << c.destination;
        if (c.destination == 1) {
            EXPECT_EQ(verbose.front(), '[');
            EXPECT_NE(verbose.find("]::BaseComponent.cpp[121] text"), std::string::npos) << verbose;
        }
    }
}

TEST(ComponentLog, MainLogIsAppendedAcrossRuns)
{
    plat::test::resetMachine();
    for (const char* line : {"first\r\n", "second\r\n"}) {
        CCmpLog log(nullptr, nullptr);
        ASSERT_EQ(log.Open(), 0u);
        log.Log(0, 0, nullptr, 0, "%s", line);
    }
    EXPECT_EQ(installertest::readFile(u"C:\\ridurerad\\log\\brlsetup.log"), "first\r\nsecond\r\n");
}

} // namespace
