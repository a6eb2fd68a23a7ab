// The refusing package on the example machine through the host, the storage
// bridge and the real transports: the one drive of its model (sas0disk1)
// accepts no image, refuses the first segment of the download, and the run
// ends in a failed flash with host status 0.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "host_run_fixture.h"

namespace {

using e2etest::count;
using e2etest::HostRun;
using e2etest::readText;

const char* const kDrive = "Drive SASR0001 (Generic HBA Simulated SAS Adapter in Slot 6)";
const char* const kTarget = "sas0/0:2:0";

TEST_F(HostRun, TheRefusingDrivesDownloadFails)
{
    usePackage("RefusingPackage");
    logRequests();
    const auto [output, exitCode] = runHost({"/verbose_log"});
    EXPECT_EQ(exitCode, 0) << output;
    EXPECT_NE(output.find("Host status: 0\n"), std::string::npos) << output;
    const size_t summary = output.find("============ Summary ============\n");
    ASSERT_NE(summary, std::string::npos) << output;
    for (const std::string& text :
         {std::string("1 flash attempt failed\n"),
          "Exit Status: 0\nDirect flash failed\n\tDevice " + std::string(kDrive) + " of type 11 failed to flash\n"}) {
        EXPECT_NE(output.find(text, summary), std::string::npos) << "missing <" << text << "> in\n" << output;
    }
    const std::string componentLog = readText(logFolder() / "brlsetup.log");
    EXPECT_EQ(count(componentLog, "Location: " + std::string(kDrive) + "\r\n"), 1u) << componentLog;
    // One flash begun and completed, in that status.
    EXPECT_EQ(count(componentLog, "Complete flash, status "), 1u) << componentLog;
    EXPECT_EQ(count(componentLog, "Complete flash, status 107\r\n"), 1u) << componentLog;
    EXPECT_EQ(count(componentLog, "Start direct immediate mode 0x07 flash : failure\r\n"), 1u) << componentLog;
    const std::string log = engineeringLog();
    EXPECT_EQ(count(log, "Devices [" + std::string(kDrive) + "]: 107\r\n"), 1u) << log;

    // Only the drive was sent the image, and it refused the first segment
    // itself (no fault of the description): INVALID FIELD IN PARAMETER LIST.
    std::vector<nlohmann::json> writes;
    for (const nlohmann::json& record : loggedRequests()) {
        if (record["command"] == "WRITE BUFFER") {
            writes.push_back(record);
        }
    }
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0]["target"], kTarget);
    EXPECT_EQ(writes[0]["cdb"], "3b070000000000800000");
    EXPECT_EQ(writes[0]["fault"], "");
    EXPECT_EQ(writes[0]["scsiStatus"], 2);
    EXPECT_EQ(writes[0]["sense"], (nlohmann::json{{"key", 5}, {"asc", 0x26}, {"ascq", 0}}));
}

} // namespace
