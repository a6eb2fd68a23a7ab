// The host's property queries against the sample package: the texts of its
// package definition, and property 9, which hands the host's own component
// log to the component.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "host_run_fixture.h"

namespace {

using e2etest::count;
using e2etest::HostRun;
using e2etest::readText;
namespace fs = std::filesystem;

const std::string kHostLine = "Kestrum host: component unloaded, host status 2\r\n";

// The log folder's files whose names begin with the text.
std::vector<std::string> filesStartingWith(const fs::path& folder, const std::string& start)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind(start, 0) == 0) {
            names.push_back(name);
        }
    }
    return names;
}

TEST_F(HostRun, SamplePackageAnswersItsNameDescriptionAndVersion)
{
    const auto [output, exitCode] = runHost({});
    EXPECT_EQ(exitCode, 2) << output;
    EXPECT_NE(output.find("Property 1 (name): 1 \"Ostrel Online Firmware Update for Simulated Storage Drives\"\n"),
              std::string::npos)
        << output;
    EXPECT_NE(output.find("Property 2 (description): 1 \"Updates the firmware of the simulated SAS and SATA drives while "
                          "the system runs.\"\n"),
              std::string::npos)
        << output;
    EXPECT_NE(output.find("Property 4 (version): 1 \"A200\"\n"), std::string::npos) << output;
    EXPECT_NE(output.find("Property 8: 1 value 1\nProperty 9 (component log): 1\n"), std::string::npos) << output;

    // Not verbose: the component keeps its own log, and the host still
    // closes its own after unloading the component.
    const std::string log = readText(logFolder() / "brlsetup.log");
    const size_t summary = log.find("Ostrel Finished\r\n");
    const size_t host = log.find(kHostLine);
    ASSERT_NE(summary, std::string::npos) << log;
    ASSERT_NE(host, std::string::npos) << log;
    EXPECT_LT(summary, host) << log;
    EXPECT_NE(log.find("Log Session End. [", host), std::string::npos) << log;
    EXPECT_NE(log.find("Return Code (2)\r\n", host), std::string::npos) << log;
    EXPECT_TRUE(filesStartingWith(logFolder(), componentName_ + ".xml.exe.log").empty()) << output;
}

struct VerboseRun {
    const char* name;
    std::vector<uint32_t> properties;  // none: the description's own
};

void PrintTo(const VerboseRun& run, std::ostream* out)
{
    *out << run.name;
}

class HostRunVerboseLog : public HostRun, public ::testing::WithParamInterface<VerboseRun> {};

// With "/verbose_log" both logs are verbose: the component's verbose lines
// end up in the host's verbose file, named after the package file.
TEST_P(HostRunVerboseLog, LeavesTheComponentsLinesInTheHostsVerboseFile)
{
    if (!GetParam().properties.empty()) {
        editDescription([&](auto& d) { d["host"] = {{"properties", GetParam().properties}}; });
    }
    const auto [output, exitCode] = runHost({"/verbose_log"});
    EXPECT_EQ(exitCode, 2) << output;
    EXPECT_EQ(count(output, "Property 9 (component log): 1\n"), 1u) << output;

    const fs::path verbose = logFolder() / (componentName_ + ".xml.exe.log");
    ASSERT_TRUE(fs::is_regular_file(verbose)) << output;
    const std::string text = readText(verbose);
    const size_t startUp = text.find("\r\n/no_overwrite ABSENT\r\n");
    const size_t reading = text.find("    - Reading package definition file " + componentName_ + ".xml... Done.\r\n");
    const size_t host = text.find(kHostLine);
    ASSERT_NE(startUp, std::string::npos) << text;
    ASSERT_NE(reading, std::string::npos) << text;
    ASSERT_NE(host, std::string::npos) << text;
    EXPECT_LT(startUp, host) << text;
    EXPECT_NE(text.find("Return Code (2)\r\n", host), std::string::npos) << text;
    // Neither log's generated verbose file is left behind.
    EXPECT_TRUE(filesStartingWith(logFolder(), "_ZK").empty()) << output;
}

INSTANTIATE_TEST_SUITE_P(HostRun, HostRunVerboseLog,
                         ::testing::Values(VerboseRun{"DefaultProperties", {}}, VerboseRun{"OnlyProperty9", {9}}),
                         [](const ::testing::TestParamInfo<VerboseRun>& info) { return std::string(info.param.name); });

} // namespace
