// The drive package through the host, every WRITE BUFFER to one drive
// answered short by 24 bytes: the drive took less than each segment carried,
// so its flash ends as it does when the drive refuses every WRITE BUFFER
// (CHECK CONDITION, ILLEGAL REQUEST, INVALID FIELD IN PARAMETER LIST): the
// same summary, flash statuses and host status. A drive on the host bus
// adapter, one behind ctrl0 whose scripts the controller plays, and one of
// ctrl1 flashed directly through the controller pass-through.

#include <gtest/gtest.h>

#include <map>
#include <nlohmann/json.hpp>
#include <ostream>
#include <string>

#include "drive_package_run.h"
#include "host_package_run.h"

namespace {

using e2etest::DrivePackageRun;

struct ShortDrive {
    const char* name;
    const char* target;  // the drive as the description names it
};

void PrintTo(const ShortDrive& drive, std::ostream* out)
{
    *out << drive.name;
}

// How a run ended: its host status, its summary and each device's flash status.
struct RunEnd {
    int hostStatus = -1;
    std::string summary;
    std::map<std::string, int> statuses;
    bool faultFired = false;
};

std::string summaryOf(const std::string& output)
{
    const size_t begin = output.find("============ Summary ============");
    const size_t end = output.find("Exit Status: ", begin);
    return begin == std::string::npos ? std::string() : output.substr(begin, end - begin);
}

class ShortDownload : public DrivePackageRun, public ::testing::WithParamInterface<ShortDrive> {
protected:
    // A run on a fresh machine whose every WRITE BUFFER to the drive meets `action`.
    RunEnd runWith(const nlohmann::ordered_json& action)
    {
        TearDown();
        SetUp();
        const nlohmann::ordered_json fault = {{"match", {{"target", GetParam().target}, {"command", "WRITE BUFFER"}}},
                                              {"action", action}};
        editDescription([&](auto& d) { d["storage"]["faults"] = nlohmann::ordered_json::array({fault}); });
        const auto [output, exitCode] = runHost({});
        RunEnd end;
        end.hostStatus = exitCode;
        end.summary = summaryOf(output);
        end.statuses = e2etest::flashStatuses(e2etest::readText(logFolder() / "brlsetup.log"));
        for (const auto& record : loggedRequests()) {
            end.faultFired = end.faultFired || !record["fault"].get<std::string>().empty();
        }
        return end;
    }
};

TEST_P(ShortDownload, EndsTheRunAsARefusedDownloadDoes)
{
    const RunEnd refused = runWith({{"kind", "checkCondition"}, {"sense", {{"key", 5}, {"asc", 0x26}, {"ascq", 0}}}});
    const RunEnd cut = runWith({{"kind", "shortAnswer"}, {"bytes", 24}});
    EXPECT_TRUE(refused.faultFired);
    EXPECT_TRUE(cut.faultFired);
    EXPECT_FALSE(cut.summary.empty());
    EXPECT_EQ(cut.hostStatus, refused.hostStatus);
    EXPECT_EQ(cut.summary, refused.summary);
    EXPECT_EQ(cut.statuses, refused.statuses);
}

INSTANTIATE_TEST_SUITE_P(HostRun, ShortDownload,
                         ::testing::Values(ShortDrive{"AdapterDrive", "hba0disk0"},
                                           ShortDrive{"ScriptPlayedByCtrl0", "ctrl0bay10"},
                                           ShortDrive{"DirectBehindCtrl1", "ctrl1bay1"}),
                         [](const ::testing::TestParamInfo<ShortDrive>& info) { return std::string(info.param.name); });

} // namespace
