// A device stops answering in the middle of a flash: the worker is killed at
// its task's time-out and the run ends with the installer's clean-up, which
// resumes every pause any layer sent for the run (the tasks', the library's
// flash operations', the CSMI adapter's) once and sends no other resume. One
// run per route of the sample packages.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <ostream>
#include <string>

#include "activity_pauses.h"
#include "drive_package_run.h"
#include "host_package_run.h"

namespace {

struct KilledRun {
    const char* name;
    const char* package;  // "" for the drive package
    const char* target;   // the device that stops answering
    const char* command;  // its first request of this name never comes back
};

void PrintTo(const KilledRun& run, std::ostream* out)
{
    *out << run.name;
}

class KilledTask : public e2etest::DrivePackageRun, public ::testing::WithParamInterface<KilledRun> {};

TEST_P(KilledTask, LeavesNoDevicePaused)
{
    const KilledRun& run = GetParam();
    if (*run.package != '\0') {
        usePackage(run.package);
    }
    editDescription([&](auto& d) {
        d["storage"]["faults"] = nlohmann::ordered_json::array(
            {{{"match", {{"target", run.target}, {"command", run.command}, {"nth", 1}}}, {"action", {{"kind", "hang"}}}}});
    });
    const auto [output, exitCode] = runHost({"/verbose_log"});
    EXPECT_EQ(exitCode, 0) << output;
    EXPECT_NE(output.find("Host status: 0\n"), std::string::npos) << output;

    bool hung = false;
    int csmiPauses = 0;
    for (const auto& record : loggedRequests()) {
        hung = hung || record["fault"] == "hang";
        const bool taken = e2etest::answeredGood(record) && record.value("returnCode", 0) == 0;
        if (record["command"] == "CSMI PAUSE ACTIVITY" && taken) {
            ++csmiPauses;
        } else if (record["command"] == "CSMI RESUME ACTIVITY" && taken) {
            --csmiPauses;
        }
    }
    EXPECT_TRUE(hung) << "the device never stopped answering";
    EXPECT_EQ(csmiPauses, 0);

    e2etest::expectPausesTakenBack(deviceState());
    // The engineering log closes with the run's status.
    const std::string log = engineeringLog();
    EXPECT_NE(log.find("Internal Exit Status: 106"), std::string::npos) << log;
}

INSTANTIATE_TEST_SUITE_P(
    HostRun, KilledTask,
    ::testing::Values(
        // The controller flash, between the library's pause and its resume.
        KilledRun{"ControllerFlash", "HostPackage", "ctrl0", e2etest::kCollect},
        // The enclosure processors' flashes: behind the array controller with
        // its hot-plug events paused, and behind the CSMI adapter.
        KilledRun{"ProcessorBehindCtrl0", "HostPackage", "ctrl0sep0", e2etest::kWriteBuffer},
        KilledRun{"ProcessorBehindHba0", "HostPackage", "hba0sep0", e2etest::kWriteBuffer},
        // A drive by the controller's flash script: in the first of ctrl0's
        // tasks, whose pause the next one may take back, and in its last,
        // whose pause only the clean-up can take back. A drive by direct
        // WRITE BUFFER.
        KilledRun{"DriveByScript", "", "ctrl0", "BMIC WRITE 0x36"},
        KilledRun{"DriveByScriptInLastTask", "", "ctrl0bay0", "BMIC WRITE 0x36"},
        KilledRun{"DriveByWriteBuffer", "", "ctrl1bay1", e2etest::kWriteBuffer}),
    [](const ::testing::TestParamInfo<KilledRun>& info) { return std::string(info.param.name); });

} // namespace
