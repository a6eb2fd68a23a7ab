// The sample package flashes the example machine's drives of its models
// through the host, the storage bridge and the real transports: the drives
// take its images (those behind ctrl0 by the controller's deferred update
// engine, two of them only at the next reboot, those behind ctrl1 and hba0 by
// WRITE BUFFER through the controller and the CSMI driver), and a drive of
// another vendor is left alone.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <algorithm>
#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "host_run_fixture.h"

namespace fs = std::filesystem;

namespace {

using e2etest::count;
using e2etest::HostRun;

const char* const kControllerDrive = "Drive 1I:1:0 (Array Controller 0C10 in Slot 1)";
const char* const kAdapterSataDrive = "Drive SATAHBA00002 (CSMI HBA Plain SAS 8-Port Host Bus Adapter in Slot 3)";

// The request-log targets of the drives that take the whole image in one
// WRITE BUFFER: ctrl0's immediate flash-script drives (SAS and SATA), ctrl1's
// direct drives and hba0's SAS drive.
const char* const kControllerTarget = "ctrl0bay0";
const char* const kControllerSataTarget = "ctrl0bay10";
const char* const kDirectTargets[] = {"ctrl1/CISS:0000000000000101", "ctrl1/CISS:0000000000000201"};
const char* const kAdapterTarget = "hba0/5000C500000000A1";

// hba0's drive of the package's model, in the machine's description.
nlohmann::ordered_json& adapterDrive(nlohmann::ordered_json& description)
{
    for (auto& adapter : description["storage"]["adapters"]) {
        if (!adapter.contains("devices")) {
            continue;
        }
        for (auto& device : adapter["devices"]) {
            if (device["name"] == "hba0disk0") {
                return device;
            }
        }
    }
    throw std::runtime_error("the example machine has no hba0disk0");
}

struct FlashRun {
    const char* name;
    std::function<void(nlohmann::ordered_json&)> edit;
    int hostStatus;
    std::vector<std::string> summaryHas;      // in the printed summary
    std::vector<std::string> taskSummaries;   // in the engineering log (CRLF line ends)
    std::vector<const char*> imageTargets;    // the drives that received the whole image, in any order
};

void PrintTo(const FlashRun& run, std::ostream* out)
{
    *out << run.name;
}

class SamplePackageFlash : public HostRun, public ::testing::WithParamInterface<FlashRun> {};

TEST_P(SamplePackageFlash, EndsAsTheDrivesTakeTheImage)
{
    const FlashRun& run = GetParam();
    editDescription([&](auto& d) {
        d["storage"]["requestLog"] = "requests.jsonl";
        run.edit(d);
    });
    const auto [output, exitCode] = runHost({"/verbose_log"});
    EXPECT_EQ(exitCode, run.hostStatus) << output;
    EXPECT_NE(output.find("Host status: " + std::to_string(run.hostStatus) + "\n"), std::string::npos) << output;
    const size_t summary = output.find("============ Summary ============\n");
    ASSERT_NE(summary, std::string::npos) << output;
    for (const std::string& text : run.summaryHas) {
        EXPECT_NE(output.find(text, summary), std::string::npos) << "missing <" << text << "> in\n" << output;
    }

    // The kept engineering log holds each task's summary.
    const std::string log = engineeringLog();
    ASSERT_FALSE(log.empty()) << output;
    for (const std::string& text : run.taskSummaries) {
        EXPECT_EQ(count(log, text), 1u) << "<" << text << "> in\n" << log;
    }

    // Each drive that takes the image received it whole in one WRITE BUFFER.
    uintmax_t imageSize = 0;
    for (const auto& entry : fs::directory_iterator(package_)) {
        if (entry.path().extension() == ".fw") {
            imageSize = fs::file_size(entry.path());
        }
    }
    ASSERT_GT(imageSize, 0u) << "the sample package has no firmware image";
    std::vector<std::string> received;
    std::ifstream requests(scratch_ / "machine" / "requests.jsonl");
    for (std::string line; std::getline(requests, line);) {
        const auto request = nlohmann::json::parse(line);
        if (request["command"] == "WRITE BUFFER" && request["dataOut"]["length"] == imageSize &&
            request["scsiStatus"] == 0) {
            received.push_back(request["target"].get<std::string>());
        }
    }
    // The tasks of different controllers may run side by side.
    std::vector<std::string> expected(run.imageTargets.begin(), run.imageTargets.end());
    std::sort(received.begin(), received.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(received, expected);
}

// A task's summary line for its drive and status.
std::string taskSummary(const char* drive, int status)
{
    return "Devices [" + std::string(drive) + "]: " + std::to_string(status) + "\r\n";
}

const std::string kRebootRequired = "Deferred flashes will be performed on next system reboot";

// The end of hba0's task summary: its SATA drive comes last.
const std::string kAdapterTaskEnd = std::string(kAdapterSataDrive) + "]: 20\r\n";

INSTANTIATE_TEST_SUITE_P(
    HostRun, SamplePackageFlash,
    ::testing::Values(
        FlashRun{"MakersDrives",
                 [](auto&) {},
                 2,
                 {"7 new FW images have been activated\nReboot needed to activate 2 new FW images\n\nExit Status: 2\n" +
                  kRebootRequired + "\nA reboot is required to complete update.\n"},
                 {taskSummary(kControllerDrive, 20), kAdapterTaskEnd},
                 {kControllerTarget, kControllerSataTarget, kDirectTargets[0], kDirectTargets[1], kAdapterTarget}},
        FlashRun{"AnotherVendorsDriveLeftAlone",
                 [](auto& d) { adapterDrive(d)["identity"]["vendor"] = "SIMVEND"; },
                 2,
                 {"Ostrel opted to not flash 1 device\n6 new FW images have been activated\n", "Exit Status: 2\n"},
                 {taskSummary(kControllerDrive, 20), kAdapterTaskEnd,
                  "Non-XQ devices require /force on command-line\r\n"},
                 {kControllerTarget, kControllerSataTarget, kDirectTargets[0], kDirectTargets[1]}}),
    [](const ::testing::TestParamInfo<FlashRun>& info) { return std::string(info.param.name); });

} // namespace
