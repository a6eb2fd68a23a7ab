// /aux-power-cycle through the host on a scratch machine whose management
// processor is missing, refuses the request or accepts it at the second try.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <ostream>
#include <string>
#include <vector>

#include "host_run_fixture.h"

namespace fs = std::filesystem;

namespace {

using e2etest::HostRun;
using e2etest::readText;

const std::string kAdvice =
    "Please perform a complete power cycle (un-plug and re-plug the power cord) to the server for CPLD upgrade to "
    "take effect.";

// The processor's reply to the nth receive (0 every one) carries error code 4.
std::function<void(nlohmann::ordered_json&)> refusedReply(unsigned nth)
{
    return [nth](nlohmann::ordered_json& d) {
        d["storage"]["faults"].push_back(
            {{"match", {{"command", "BrlCiRecv"}, {"nth", nth}}}, {"action", {{"kind", "commandStatus"}, {"code", 4}}}});
    };
}

struct PowerCycleRun {
    const char* name;
    std::function<void(nlohmann::ordered_json&)> edit;
    int hostStatus;
    std::vector<std::string> outputHas;  // the host's output
    std::vector<std::string> logHas;     // brlsetup.log (CRLF line ends)
};

void PrintTo(const PowerCycleRun& run, std::ostream* out)
{
    *out << run.name;
}

class AuxPowerCycleRun : public HostRun, public ::testing::WithParamInterface<PowerCycleRun> {};

TEST_P(AuxPowerCycleRun, EndsAsTheManagementProcessorAnswers)
{
    const PowerCycleRun& run = GetParam();
    editDescription(run.edit);
    const auto [output, exitCode] = runHost({"/aux-power-cycle"});
    EXPECT_EQ(exitCode, run.hostStatus) << output;
    EXPECT_NE(output.find("Host status: " + std::to_string(run.hostStatus) + "\n"), std::string::npos) << output;
    for (const std::string& text : run.outputHas) {
        EXPECT_NE(output.find(text), std::string::npos) << "missing <" << text << "> in\n" << output;
    }
    const std::string log = readText(logFolder() / "brlsetup.log");
    for (const std::string& text : run.logHas) {
        EXPECT_NE(log.find(text), std::string::npos) << "missing <" << text << "> in\n" << log;
    }
}

const std::string kFailed = "Exit Status: 0\nAUX Power Cycle request failed. " + kAdvice + "\n";
const std::string kCouldNot = "\r\nCould not send AUX Power Cycle request.\r\n" + kAdvice + "\r\n";

INSTANTIATE_TEST_SUITE_P(
    HostRun, AuxPowerCycleRun,
    ::testing::Values(
        PowerCycleRun{"Absent",
                      [](auto& d) { d.erase("managementProcessor"); },
                      0,
                      {kFailed},
                      {"Initialize Channel Interface failed.\r\n" + kCouldNot}},
        PowerCycleRun{"Refusing",
                      refusedReply(0),
                      0,
                      {kFailed},
                      {"AUX Power Cycle request failed\r\nAUX Power Cycle request failed\r\nAUX Power Cycle request "
                       "failed\r\n" +
                       kCouldNot}},
        PowerCycleRun{"AcceptingTheSecondRequest",
                      refusedReply(1),
                      3,
                      {"Exit Status: 3\nAUX Power Cycle request sent successfully.\n"},
                      {"AUX Power Cycle request failed\r\nAUX Power Cycle request sent successfully.\r\n"}}),
    [](const ::testing::TestParamInfo<PowerCycleRun>& info) { return std::string(info.param.name); });

} // namespace
