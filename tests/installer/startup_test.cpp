#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "os_common/installer/InstallerGlobals.h"
#include "os_common/installer/StorageInterfaceObject.h"
#include "platform/environment.h"
#include "startup_fixture.h"

using installertest::exitOf;
using installertest::InstallerFixture;
using installertest::writeFile;
using testing::HasSubstr;
using testing::StartsWith;

namespace {

using Startup = InstallerFixture;

const std::string kVersionReport = "ZK100234.xml - Drive Firmware Update\n"
                                   "    Component Version: 1.00\n"
                                   "    Component Build: 1042\n"
                                   "    RAVIDIR Version: 3.10.2.0";

TEST_F(Startup, ArgumentsAreLoggedForTheHost)
{
    parse({"/s", "/f"});
    EXPECT_EQ(host(), "Run with 3 Command Argument(s): host /s /f \n\n");
    EXPECT_TRUE(installer->optionParser().isSet("silent"));
}

TEST_F(Startup, ParseFailurePrintsUsageAndEndsTheRun)
{
    const auto [status, text] = exitOf([&] { parse({"/bogus"}); });
    EXPECT_EQ(status, 106);
    EXPECT_EQ(text, "Error while parsing arguments\n\tUnknown/Unexpected Option(s) at: /bogus\n\t"
                    "exception while parsing command line arguments");
    EXPECT_EQ(errors(), installer->optionParser().usage());
}

TEST_F(Startup, HelpAndVersionEndEarly)
{
    for (const char* help : {"/?", "/h", "/help", "x?"}) {
        SetUp();
        writeFile(u"C:\\ZK100234.xml", installertest::componentXml());
        const auto [status, text] = exitOf([&] { parse({help}); });
        EXPECT_EQ(status, 10) << help;
        // The version report first, then the usage text, to the host and the console.
        const std::string expected = kVersionReport + "\n" + installer->optionParser().usage();
        EXPECT_THAT(host(), testing::EndsWith(expected)) << help;
        EXPECT_EQ(console(), expected) << help;
    }

    SetUp();
    const auto [status, text] = exitOf([&] { parse({"/version"}); });
    EXPECT_EQ(status, 10);
    // Without a component file the report says ERROR.
    EXPECT_THAT(host(), testing::EndsWith("\nERROR\n    Component Version: ERROR\n    Component Build: 1042\n"
                                          "    RAVIDIR Version: 3.10.2.0\n"));
}

TEST_F(Startup, ValidationRules)
{
    writeFile(u"C:\\selection.xml", "<x/>");
    struct Case {
        std::vector<std::string> args;
        std::string details;  // empty: passes
        std::string errorStream;
    };
    const std::string usage = "usage";  // stands for the usage text
    const Case cases[] = {
        {{"/u", "C:\\selection.xml"}, "", ""},
        {{"/u", "C:\\selection.xml", "/d"}, "Component cannot be run with both --usexml AND --discovery", usage},
        {{"/u", "C:\\none.xml"}, "Selection XML <C:\\none.xml> was not found", ""},
        // The both-options rule comes before the selection file's check.
        {{"/u", "C:\\none.xml", "/d"}, "Component cannot be run with both --usexml AND --discovery", usage},
        {{"/u", ""}, "Selection XML <> was not found", ""},
        {{"/api-verbose-log", ""}, "Argument to <> was not found", usage},
        {{"/api-verbose-log", "f0"}, "", ""},
        {{"/api-verbose-log", "2000"}, "", ""},
        {{"/api-verbose-log", "1FFF"}, "", ""},
        {{"/api-verbose-log", "3"}, "Argument to <api-verbose-log> is invalid\n", "Invalid Debug Mask Option: 3\n"},
        {{"/api-verbose-log", "zz"}, "Argument to <api-verbose-log> is invalid\n", "Invalid Debug Mask Option: zz\n"},
    };
    for (const Case& c : cases) {
        SetUp();
        writeFile(u"C:\\selection.xml", "<x/>");
        const auto [status, text] = exitOf([&] { parse(c.args); });
        const std::string label = testing::PrintToString(c.args);
        if (c.details.empty()) {
            EXPECT_EQ(status, -1) << label << text;
            continue;
        }
        EXPECT_EQ(status, 106) << label;
        EXPECT_EQ(text, "\n\t" + c.details) << label;
        EXPECT_EQ(errors(), c.errorStream == usage ? installer->optionParser().usage() : c.errorStream) << label;
    }
}

TEST_F(Startup, AnnounceVersionToHostAndEngineeringLog)
{
    writeFile(u"C:\\ZK100234.xml", installertest::componentXml());
    installer->announceVersion();
    EXPECT_EQ(host(), kVersionReport + "\n");
    EXPECT_THAT(engineeringLog(), HasSubstr(kVersionReport + "\n"));
}

TEST_F(Startup, ComponentFileIsFoundAndChecked)
{
    struct Case {
        std::u16string file;
        std::string fileName;  // the filename element
        std::string details;   // empty: loads
    };
    const Case cases[] = {
        {u"C:\\zk100234.XML", "ZK100234.xml", ""},
        {u"C:\\other.xml", "ZK100234.xml", "\n\tCould not find a ZKXXXXXX.xml component XML file"},
        {u"C:\\ZK100234.xml", "ZKABC.xml", "\n\tInvalid component XML file: Should be at least 8 characters"},
        {u"C:\\ZK100234.xml", "", "A required tag in the XML data is missing\n\tElement Value At: /filename\n\t"
                                  "exception while parsing component XML"},
        {u"C:\\ZK100234.xml", "ZK10..\\..\\..\\Windows\\evil.xml",
         "\n\tInvalid component XML file: Component name must not contain \"..\""},
        {u"C:\\ZK100234.xml", "C:ZK100234.xml", "\n\tInvalid component XML file: Component name must not contain ':'"},
        {u"C:\\ZK100234.xml", "ZK10/0234.xml", "\n\tInvalid component XML file: Component name must not contain '/'"},
        {u"C:\\ZK100234.xml", "ZK10\\0234.xml",
         "\n\tInvalid component XML file: Component name must not contain '\\'"},
        {u"C:\\ZK100234.xml", "ZK10|0234.xml", "\n\tInvalid component XML file: Component name must not contain '|'"},
        {u"C:\\ZK100234.xml", "ZK10\x7F" "0234.xml",
         "\n\tInvalid component XML file: Component name must not contain control characters"},
    };
    for (const Case& c : cases) {
        SetUp();
        writeFile(c.file, installertest::componentXml(c.fileName));
        const auto [status, text] = exitOf([&] { installer->readComponentXml(); });
        EXPECT_EQ(status, c.details.empty() ? -1 : 106) << c.fileName;
        EXPECT_EQ(text, c.details) << c.fileName;
    }
    EXPECT_EQ(installer->componentName(), "ZK10\x7F" "0234");
}

TEST_F(Startup, TaskFileOnlineRules)
{
    struct Case {
        std::u16string file;  // empty: no task file
        std::string online;
        std::string details;
    };
    const Case cases[] = {
        {u"", "", ""},
        {u"C:\\task.XML", "Yes", ""},
        {u"C:\\TASK.xml", " yes ", ""},
        {u"C:\\TASK.xml", "no", "\n\tThis component cannot be run online"},
        {u"C:\\TASK.xml", "true", "\n\tThis component cannot be run online"},
        {u"C:\\TASK.xml", "", "A required tag in the XML data is missing\n\tAttribute Value At: "
                              "installation/install/install_caps/online\n\texception while parsing TASK.xml"},
    };
    for (const Case& c : cases) {
        SetUp();
        if (!c.file.empty()) {
            writeFile(c.file, "<task><installation><install><install_caps online=\"" + c.online +
                                  "\"/></install></installation></task>");
        }
        const auto [status, text] = exitOf([&] { installer->readTaskXml(); });
        EXPECT_EQ(status, c.details.empty() ? -1 : 106) << c.online;
        EXPECT_EQ(text, c.details) << c.online;
        const std::string path = c.file.empty() ? "" : c.file == u"C:\\task.XML" ? ".\\task.XML" : ".\\TASK.xml";
        EXPECT_EQ(host(), "Attempting to open TASK XML file: " + path + "\n") << c.online;
    }
    writeFile(u"C:\\TASK.xml", "<task><installation>");
    const auto [status, text] = exitOf([&] { installer->readTaskXml(); });
    EXPECT_EQ(status, 106);
    EXPECT_THAT(text, StartsWith("Failed to parse XML data"));
    EXPECT_THAT(text, testing::EndsWith("\n\texception while parsing TASK.xml"));
}

TEST_F(Startup, LogPaths)
{
    SetEnvironmentVariableA("systemdrive", "C:");
    writeFile(u"C:\\ZK100234.xml", installertest::componentXml());
    installer->readComponentXml();
    installer->setStartTime(2017, 7, 13, 9, 5, 2);
    EXPECT_EQ(Ostrel::Installer::logDirectory(), "C:\\ridurerad\\log");
    EXPECT_EQ(Ostrel::Installer::componentLogPath(), "C:\\ridurerad\\log\\brlsetup.log");
    EXPECT_EQ(installer->engineeringLogPath(nullptr), "C:\\ridurerad\\log\\ZK100234_2017_07_13_09_05_02.log");
    // The component log's directory ends in "\": two separators in a row.
    EXPECT_EQ(installer->engineeringLogPath("C:\\ridurerad\\log\\"),
              "C:\\ridurerad\\log\\\\ZK100234_2017_07_13_09_05_02.log");
    EXPECT_EQ(installer->setApiVerboseLogPath(), "C:\\ridurerad\\log\\ZK100234_API_2017_07_13_09_05_02.log");
    EXPECT_EQ(Ostrel::apiVerboseLogPath, "C:\\ridurerad\\log\\ZK100234_API_2017_07_13_09_05_02.log");
    Ostrel::apiVerboseLogPath = "ravidir_debug.log";
    // A path longer than the buffer is cut at 511 characters.
    EXPECT_EQ(installer->engineeringLogPath(std::string(600, 'd').c_str()).size(), 511u);
}

TEST_F(Startup, InitRunsTheStepsInOrder)
{
    SetEnvironmentVariableA("systemdrive", "C:");
    writeFile(u"C:\\ZK100234.xml", installertest::componentXml());
    writeFile(u"C:\\TASK.xml", "<task><installation><install><install_caps online=\"yes\"/></install>"
                                "</installation></task>");
    installer->setStartTime(2020, 1, 2, 3, 4, 5);
    std::vector<std::string> args = {"host", "/api-verbose-log", "f0"};
    std::vector<char*> argv = {args[0].data(), args[1].data(), args[2].data()};
    installer->init(3, argv.data());
    deleteStorageInterfaceObject();

    EXPECT_EQ(host(), "Run with 3 Command Argument(s): host /api-verbose-log f0 \n\n" + kVersionReport +
                          "\nAttempting to open TASK XML file: .\\TASK.xml\n"
                          "Any Supported?:        no\nComponent Version:     1.00\nOldest Device:         n/a (n/a)\n"
                          "Image Version:         1.00\nInstaller State:       0\n"
                          "Initialize Channel Interface failed.\n");
    const std::string log = engineeringLog();
    const size_t version = log.find(kVersionReport);
    const size_t task = log.find("Attempting to open TASK XML file");
    const size_t os = log.find("OS Information:\n");
    const size_t inventory = log.find("Drive Firmware Update (1.00), searching...\n");
    EXPECT_LT(version, task);
    EXPECT_LT(task, os);
    EXPECT_LT(os, inventory);
    EXPECT_NE(inventory, std::string::npos);
    EXPECT_EQ(Ostrel::apiVerboseLogPath, "C:\\ridurerad\\log\\ZK100234_API_2020_01_02_03_04_05.log");
    Ostrel::apiVerboseLogPath = "ravidir_debug.log";
}

TEST_F(Startup, InitPassesEachStepsExitThrough)
{
    // The first step that ends the run decides its status and text; init adds
    // nothing to an exit that a step raised.
    const std::string offlineTask =
        "<task><installation><install><install_caps online=\"no\"/></install></installation></task>";
    struct Case {
        std::vector<std::string> args;
        std::string task;       // empty: no TASK.xml
        std::string component;  // the filename element; empty: no component file
        int32_t status;
        std::string text;
    };
    const Case cases[] = {
        {{"/version"}, offlineTask, "", 10, ""},
        {{"/bogus"}, offlineTask, "", 106,
         "Error while parsing arguments\n\tUnknown/Unexpected Option(s) at: /bogus\n\t"
         "exception while parsing command line arguments"},
        {{}, offlineTask, "", 106, "\n\tThis component cannot be run online"},
        {{}, "", "", 106, "\n\tCould not find a ZKXXXXXX.xml component XML file"},
        {{}, "", "ZKABC.xml", 106, "\n\tInvalid component XML file: Should be at least 8 characters"},
    };
    for (const Case& c : cases) {
        SetUp();
        if (!c.task.empty()) {
            writeFile(u"C:\\TASK.xml", c.task);
        }
        if (!c.component.empty()) {
            writeFile(u"C:\\ZK100234.xml", installertest::componentXml(c.component));
        }
        std::vector<std::string> args = {"host"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        std::vector<char*> argv;
        for (std::string& arg : args) {
            argv.push_back(arg.data());
        }
        const auto [status, text] = exitOf([&] { installer->init(static_cast<int>(argv.size()), argv.data()); });
        const std::string label = testing::PrintToString(c.args) + c.component;
        EXPECT_EQ(status, c.status) << label;
        if (c.status == 106) {
            EXPECT_EQ(text, c.text) << label;
        } else {
            EXPECT_THAT(text, testing::Not(HasSubstr("exception while"))) << label;
        }
    }
}

TEST_F(Startup, OperatingSystemReport)
{
    installer->reportOsInformation();
    EXPECT_EQ(engineeringLog(), "OS Information:\n" + installer->discoveryRoot().kernelInfo.toString() + "\n");
    EXPECT_THAT(engineeringLog(), HasSubstr("Name:    Windows"));
}

} // namespace
