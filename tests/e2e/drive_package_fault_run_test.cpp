// The drive package on the example machine with one command of a drive flash
// failing, through the description's faults: each run ends every drive in the
// status its route gives the failed step, leaves no controller paused (its
// hot-plug events neither), no device behind the CSMI adapter, sends no
// resume more than it paused but where a pause was refused, and closes its
// logs with every task's summary.

#include <gtest/gtest.h>

#include <map>
#include <nlohmann/json.hpp>
#include <ostream>
#include <string>
#include <vector>

#include "activity_pauses.h"
#include "drive_package_run.h"
#include "host_package_run.h"

namespace {

using e2etest::DrivePackageRun;

constexpr int kActivated = 20;
constexpr int kDeferred = 21;
constexpr int kDeferredWithLog = 101;
constexpr int kFlashFailed = 107;
constexpr int kCommandFailed = 130;

// The drives of the package's models by their display names, and how a run
// without faults ends them.
const char* const kBay0 = "Drive 1I:1:0 (Array Controller 0C10 in Slot 1)";
const char* const kBay9 = "Drive 1I:1:9 (Array Controller 0C10 in Slot 1)";
const char* const kBay10 = "Drive 1I:1:10 (Array Controller 0C10 in Slot 1)";
const char* const kBay11 = "Drive 1I:1:11 (Array Controller 0C10 in Slot 1)";
const char* const kDirectSas = "Drive 1I:1:1 (Toskary Controller 02 in Slot 2)";
const char* const kDirectSata = "Drive 1I:1:2 (Toskary Controller 02 in Slot 2)";
const char* const kAhciSata = "Drive ATA0000002 (Generic HBA Standard SATA AHCI Controller in Slot ATTR_VALUE_SLOT_UNKNOWN)";
const char* const kHbaSas = "Drive SASA0001 (CSMI HBA Plain SAS 8-Port Host Bus Adapter in Slot 3)";
const char* const kHbaSata = "Drive SATAHBA00002 (CSMI HBA Plain SAS 8-Port Host Bus Adapter in Slot 3)";

const std::map<std::string, int> kWithoutFaults = {
    {kBay0, kActivated},      {kBay9, kDeferred},       {kBay10, kActivated}, {kBay11, kDeferred},
    {kDirectSas, kActivated}, {kDirectSata, kActivated}, {kAhciSata, kActivated}, {kHbaSas, kActivated},
    {kHbaSata, kActivated},
};

struct FaultRun {
    const char* name;
    nlohmann::ordered_json fault;        // the description's fault
    std::map<std::string, int> changed;  // the drives that do not end as without faults
    int hostStatus;
    e2etest::PausesLeft left = {};  // what the run may leave paused or resumed too often
};

void PrintTo(const FaultRun& run, std::ostream* out)
{
    *out << run.name;
}

nlohmann::ordered_json failing(const char* target, const char* command, nlohmann::ordered_json action,
                               unsigned nth = 0)
{
    return {{"match", {{"target", target}, {"command", command}, {"nth", nth}}}, {"action", std::move(action)}};
}

// Every ATA command of a drive behind a translating adapter goes in ATA
// PASS-THROUGH(16): the fault names the ATA command it carries.
nlohmann::ordered_json failingAta(const char* target, int ataCommand, nlohmann::ordered_json action)
{
    return {{"match", {{"target", target}, {"ataCommand", ataCommand}}}, {"action", std::move(action)}};
}

const nlohmann::ordered_json kInvalidField = {{"kind", "checkCondition"},
                                              {"sense", {{"key", 5}, {"asc", 0x24}, {"ascq", 0}}}};
const nlohmann::ordered_json kDeviceError = {{"kind", "systemError"}, {"error", 1117}};  // ERROR_IO_DEVICE
const nlohmann::ordered_json kAborted = {{"kind", "checkCondition"},
                                         {"sense", {{"key", 11}, {"asc", 0}, {"ascq", 0}}}};  // ABORTED COMMAND
constexpr int kDownloadMicrocode = 0x92;

class DrivePackageFault : public DrivePackageRun, public ::testing::WithParamInterface<FaultRun> {};

TEST_P(DrivePackageFault, EndsEachDriveInTheStatusOfTheFailedStep)
{
    const FaultRun& run = GetParam();
    // The run's only fault: it stands in for the sample machine's DRQ answer.
    editDescription([&](auto& d) { d["storage"]["faults"] = nlohmann::ordered_json::array({run.fault}); });
    const auto [output, exitCode] = runHost({"/verbose_log"});
    EXPECT_EQ(exitCode, run.hostStatus) << output;
    EXPECT_NE(output.find("Host status: " + std::to_string(run.hostStatus) + "\n"), std::string::npos) << output;

    std::map<std::string, int> expected = kWithoutFaults;
    for (const auto& [drive, status] : run.changed) {
        expected[drive] = status;
    }
    EXPECT_EQ(e2etest::flashStatuses(e2etest::readText(logFolder() / "brlsetup.log")), expected) << output;

    bool fired = false;
    for (const auto& record : loggedRequests()) {
        fired = fired || !record["fault"].get<std::string>().empty();
    }
    EXPECT_TRUE(fired) << "the fault never fired";
    e2etest::expectPausesTakenBack(deviceState(), run.left);
    // The engineering log closes with the summary of each of the five tasks.
    const std::string log = engineeringLog();
    EXPECT_EQ(e2etest::count(log, "Devices ["), 5u) << log;
    EXPECT_NE(log.find("Internal Exit Status: "), std::string::npos) << log;
}

INSTANTIATE_TEST_SUITE_P(
    HostRun, DrivePackageFault,
    ::testing::Values(
        // The controller refuses to pause its background activity: its drives
        // are flashed all the same, and each of its two tasks resumes it after
        // them.
        FaultRun{"BackgroundActivityPause", failing("ctrl0", "BMIC WRITE 0x98", kInvalidField), {}, 2,
                 {.unmatchedResumes = {{"ctrl0", 2}}}},
        // The controller refuses the flash scripts: a failed command stops each drive.
        FaultRun{"ScriptWrite",
                 failing("ctrl0", "BMIC WRITE 0x36", kInvalidField),
                 {{kBay0, kCommandFailed}, {kBay9, kCommandFailed}, {kBay10, kCommandFailed}, {kBay11, kCommandFailed}},
                 0},
        // One drive's script is refused, a command the controller names it
        // by: the other drives' scripts go on.
        FaultRun{"OneDrivesScriptWrite", failing("ctrl0bay9", "BMIC WRITE 0x36", kInvalidField, 1),
                 {{kBay9, kCommandFailed}}, 0},
        // No script can be marked pending: every mode is tried, then the flash fails.
        FaultRun{"ScriptMarkedPending",
                 failing("ctrl0", "BMIC WRITE 0x37", kInvalidField),
                 {{kBay0, kFlashFailed}, {kBay9, kFlashFailed}, {kBay10, kFlashFailed}, {kBay11, kFlashFailed}},
                 0},
        // The deferred scripts' status cannot be read back.
        FaultRun{"ScriptStatusSense",
                 failing("ctrl0", "BMIC READ 0x27", kInvalidField),
                 {{kBay9, kCommandFailed}, {kBay11, kCommandFailed}},
                 0},
        // The drive refuses what the controller plays at once: no mode is confirmed.
        FaultRun{"ScriptPlayedAtOnce", failing("ctrl0bay10", "WRITE BUFFER", kInvalidField), {{kBay10, kFlashFailed}},
                 0},
        // ctrl1's status words of its direct flashes cannot be read back.
        FaultRun{"DirectFlashStatusSense", failing("ctrl1", "BMIC READ 0x27", kInvalidField), {}, 2},
        // The controller is not told of the direct flashes: they go on.
        FaultRun{"DirectFlashStatusWords", failing("ctrl1", "BMIC WRITE 0x37", kInvalidField), {}, 2},
        // The SATA drive refuses its one, last segment: unconfirmed, the flash fails.
        FaultRun{"DirectWriteBuffer", failing("ctrl1bay2", "WRITE BUFFER", kInvalidField), {{kDirectSata, kFlashFailed}},
                 0},
        // The SAS drive's refusal of the last segment of an immediate download
        // is forgiven (a drive activating at once may cut that command short);
        // unconfirmed, a SAS drive that does not tell when it activates may do
        // so at the reboot.
        FaultRun{"DirectLastSegmentForgiven", failing("ctrl1bay1", "WRITE BUFFER", kInvalidField),
                 {{kDirectSas, kDeferredWithLog}}, 2},
        // hba0's SAS drive: the same forgiveness for a transport failure.
        FaultRun{"AdapterWriteBuffer", failing("hba0disk0", "WRITE BUFFER", kDeviceError),
                 {{kHbaSas, kDeferredWithLog}}, 2},
        // The AHCI drive fails every DOWNLOAD MICROCODE, or keeps asking for
        // data in 512-byte segments too: three tries, then the flash fails.
        FaultRun{"AdapterDownloadMicrocode", failing("ata1", "DOWNLOAD MICROCODE", kDeviceError),
                 {{kAhciSata, kFlashFailed}}, 0},
        FaultRun{"AdapterAsksForDataAgain", failing("ata1", "DOWNLOAD MICROCODE", {{"kind", "dataRequest"}}),
                 {{kAhciSata, kFlashFailed}}, 0},
        // hba0's SATA drive refuses the one segment that carries its image.
        FaultRun{"AdapterSataDownloadMicrocode", failingAta("hba0sata1", kDownloadMicrocode, kAborted),
                 {{kHbaSata, kFlashFailed}}, 0}),
    [](const ::testing::TestParamInfo<FaultRun>& info) { return std::string(info.param.name); });

} // namespace
