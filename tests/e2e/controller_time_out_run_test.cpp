// Each sample package's run asks a RAID controller for its own 180 seconds
// in every pass-through request, in the driver's header and in the request,
// whatever time-out the command carried: the discovery's reads, the drives'
// downloads and the controller's own flash alike.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <ostream>
#include <set>
#include <string>

#include "host_run_fixture.h"

namespace {

using e2etest::HostRun;

constexpr int kControllerTimeOut = 180;

struct PackageRun {
    const char* name;
    const char* folder;  // empty: the drive package the scratch machine starts with
    int hostStatus;
};

void PrintTo(const PackageRun& run, std::ostream* out)
{
    *out << run.name;
}

class ControllerTimeOut : public HostRun, public ::testing::WithParamInterface<PackageRun> {};

TEST_P(ControllerTimeOut, EveryControllerRequestAsksForTheControllersOwnTime)
{
    const PackageRun& run = GetParam();
    if (*run.folder != '\0') {
        usePackage(run.folder);
    }
    logRequests();
    const auto [output, exitCode] = runHost({});
    EXPECT_EQ(exitCode, run.hostStatus) << output;

    unsigned sent = 0;
    std::set<std::string> otherTimes;  // command, header's and request's time-outs
    for (const nlohmann::json& record : loggedRequests()) {
        if (record["transport"] != "BRLCISS") {
            continue;
        }
        ++sent;
        const int header = record.value("timeoutSeconds", -1);
        const int request = record.value("requestTimeoutSeconds", -1);
        if (header != kControllerTimeOut || request != kControllerTimeOut) {
            otherTimes.insert(record["command"].get<std::string>() + " " + std::to_string(header) + "/" +
                              std::to_string(request));
        }
    }
    EXPECT_GT(sent, 0u);
    EXPECT_EQ(otherTimes, std::set<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(HostRun, ControllerTimeOut,
                         ::testing::Values(PackageRun{"DrivePackage", "", 2}, PackageRun{"HostPackage", "HostPackage", 2},
                                           PackageRun{"NvmePackage", "NvmePackage", 1}),
                         [](const ::testing::TestParamInfo<PackageRun>& info) { return std::string(info.param.name); });

}  // namespace
