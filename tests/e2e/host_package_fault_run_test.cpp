// The host package's flashes with one command of a controller flash or of
// an enclosure-processor flash failing at one step, each a run of the host
// on a fresh scratch machine whose description sets the fault: every device
// ends in the status its own commands earn, the run in the worst of them,
// every controller's background activity and hot-plug events are resumed as
// often as they were paused, so is every device's behind the CSMI adapter,
// but where the adapter refuses every resume, no resume more is sent but
// where a pause was refused, and the component log completes every flash it
// began.

#include <gtest/gtest.h>

#include <map>
#include <nlohmann/json.hpp>
#include <ostream>
#include <string>
#include <vector>

#include "activity_pauses.h"
#include "host_package_run.h"

namespace {

using e2etest::HostPackageRun;

constexpr int kDeferred = 21;
constexpr int kFailed = 107;

struct FaultRun {
    const char* name;
    const char* target;   // a device's name in the description, or "" for the management processor
    const char* command;  // as the request log names it
    unsigned nth;         // the matching request that fails; 0 every one
    const char* kind;     // the fault's kind (see examples/machine/README.md)
    std::map<std::string, int> failed;  // the devices that do not end deferred, with their status
    int hostStatus;
    e2etest::PausesLeft left = {};  // what the run may leave paused or resumed too often
};

void PrintTo(const FaultRun& run, std::ostream* out)
{
    *out << run.name;
}

nlohmann::ordered_json fault(const FaultRun& run)
{
    nlohmann::ordered_json match = {{"command", run.command}, {"nth", run.nth}};
    if (*run.target != '\0') {
        match["target"] = run.target;
    }
    const std::string kind = run.kind;
    nlohmann::ordered_json action = {{"kind", kind}};
    if (kind == "checkCondition") {
        action["sense"] = {{"key", 5}, {"asc", 0x24}, {"ascq", 0}};  // ILLEGAL REQUEST, INVALID FIELD IN CDB
    } else if (kind == "busy") {
        action["tries"] = 1;
    } else {
        action["code"] = 4;
    }
    return {{"match", match}, {"action", action}};
}

class HostPackageFault : public HostPackageRun, public ::testing::WithParamInterface<FaultRun> {};

TEST_P(HostPackageFault, EndsInTheStatusOfTheFailedStep)
{
    const FaultRun& run = GetParam();
    editDescription([&](auto& d) { d["storage"]["faults"].push_back(fault(run)); });
    const auto [output, exitCode] = runHost({"/verbose_log"});
    EXPECT_EQ(exitCode, run.hostStatus) << output;
    EXPECT_NE(output.find("Host status: " + std::to_string(run.hostStatus) + "\n"), std::string::npos) << output;

    std::map<std::string, int> expected = {{e2etest::kCtrl0, kDeferred},
                                           {e2etest::kCtrl0Processor, kDeferred},
                                           {e2etest::kCtrl1, kDeferred},
                                           {e2etest::kCtrl1Processor, kDeferred},
                                           {e2etest::kHba0Processor, kDeferred}};
    for (const auto& [device, status] : run.failed) {
        expected[device] = status;
    }
    EXPECT_EQ(e2etest::flashStatuses(e2etest::readText(logFolder() / "brlsetup.log")), expected) << output;

    const std::vector<e2etest::Request> log = requests();
    bool faulted = false;
    size_t powerCycles = 0;
    for (const e2etest::Request& request : log) {
        faulted = faulted || !request.fault.empty();
        powerCycles += request.command == "BrlCiSend" ? 1 : 0;
    }
    EXPECT_TRUE(faulted) << "the fault never fired";
    for (const std::string& controller : e2etest::kControllers) {
        EXPECT_EQ(e2etest::pauseDepth(log, controller), 0u) << controller;
    }
    // No controller keeps its hot-plug events paused or took a resume it was
    // not paused for, and the CSMI adapter holds no device's activity paused.
    e2etest::expectPausesTakenBack(deviceState(), run.left);
    // Only a run that ends deferred asks for ctrl0's power cycle.
    EXPECT_EQ(powerCycles > 0, run.hostStatus == 2) << output;
    // The engineering log closes with every task's summary.
    const std::string engineering = engineeringLog();
    EXPECT_EQ(e2etest::count(engineering, "Devices ["), 3u) << engineering;
}

const char* const kCtrl0Name = "ctrl0";

INSTANTIATE_TEST_SUITE_P(
    HostRun, HostPackageFault,
    ::testing::Values(
        // The controller flash: the first download fails in a segment or in
        // the flash command and is not repeated; the second download fails
        // the same way.
        FaultRun{"FirstCollect", kCtrl0Name, e2etest::kCollect, 1, "checkCondition", {{e2etest::kCtrl0, kFailed}}, 0},
        FaultRun{"FirstFlash", kCtrl0Name, e2etest::kFlash, 1, "checkCondition", {{e2etest::kCtrl0, kFailed}}, 0},
        FaultRun{"FirstCollectSecondPiece", kCtrl0Name, e2etest::kCollect, 2, "checkCondition",
                 {{e2etest::kCtrl0, kFailed}}, 0},
        FaultRun{"SecondCollect", kCtrl0Name, e2etest::kCollect, 3, "checkCondition", {{e2etest::kCtrl0, kFailed}}, 0},
        FaultRun{"SecondCollectSecondPiece", kCtrl0Name, e2etest::kCollect, 4, "checkCondition",
                 {{e2etest::kCtrl0, kFailed}}, 0},
        FaultRun{"SecondFlash", kCtrl0Name, e2etest::kFlash, 2, "commandStatus", {{e2etest::kCtrl0, kFailed}}, 0},
        // The emptying of the collection is not looked at.
        FaultRun{"Free", kCtrl0Name, "BMIC WRITE 0xD3", 0, "checkCondition", {}, 2},
        // The pauses and resumes of ctrl0 are not looked at (each of the five
        // resumes then finds it not paused); a busy resume is sent again.
        FaultRun{"EveryPause", kCtrl0Name, e2etest::kPause, 0, "checkCondition", {}, 2,
                 {.unmatchedResumes = {{"ctrl0", 5}}}},
        FaultRun{"BusyResume", kCtrl0Name, e2etest::kResume, 1, "busy", {}, 2},
        // The enclosure-processor flash: a refused piece, behind the array
        // controller and behind the CSMI adapter.
        FaultRun{"FirstPieceBehindCtrl0", "ctrl0sep0", e2etest::kWriteBuffer, 1, "checkCondition",
                 {{e2etest::kCtrl0Processor, kFailed}}, 0},
        FaultRun{"LastPieceBehindCtrl0", "ctrl0sep0", e2etest::kWriteBuffer, 2, "checkCondition",
                 {{e2etest::kCtrl0Processor, kFailed}}, 0},
        FaultRun{"FirstPieceBehindCtrl1", "ctrl1sep0", e2etest::kWriteBuffer, 1, "checkCondition",
                 {{e2etest::kCtrl1Processor, kFailed}}, 0},
        FaultRun{"FirstPieceBehindHba0", "hba0sep0", e2etest::kWriteBuffer, 1, "checkCondition",
                 {{e2etest::kHba0Processor, kFailed}}, 0},
        FaultRun{"SecondPieceBehindHba0", "hba0sep0", e2etest::kWriteBuffer, 2, "checkCondition",
                 {{e2etest::kHba0Processor, kFailed}}, 0},
        // The processor's pause behind the CSMI adapter is not looked at: its
        // resume finds it not paused.
        FaultRun{"PauseBehindHba0", "hba0", "CSMI PAUSE ACTIVITY", 0, "returnCode", {}, 2,
                 {.unmatchedResumes = {{"hba0", 1}}}},
        // The adapter refuses every resume: the processor stays paused.
        FaultRun{"ResumeBehindHba0", "hba0", "CSMI RESUME ACTIVITY", 0, "returnCode", {}, 2, {.csmiPauses = 1}},
        // The management processor refuses the power cycle: the updates
        // stand, and the log asks for a manual one.
        FaultRun{"PowerCycleRefused", "", "BrlCiRecv", 0, "commandStatus", {}, 2}),
    [](const ::testing::TestParamInfo<FaultRun>& info) { return std::string(info.param.name); });

} // namespace
