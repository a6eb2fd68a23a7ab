// A RAID controller's device report answered short (less data than asked
// for, which the controller reports as a data underrun) costs a run through
// the host nothing: the discovery that read it keeps it for no other, so the
// enclosure processors and drives are all found and flashed as without it.

#include <gtest/gtest.h>

#include <map>
#include <nlohmann/json.hpp>
#include <string>

#include "drive_package_run.h"
#include "host_package_run.h"

namespace {

using e2etest::DrivePackageRun;
using e2etest::HostPackageRun;
using e2etest::readText;

// ctrl1's first REPORT PHYSICAL LUNS header moves none of its 8 bytes.
const char* const kCtrl1HeaderMovesNothing =
    R"({"match":{"target":"ctrl1","command":"REPORT PHYSICAL LUNS","nth":1},)"
    R"("action":{"kind":"shortAnswer","bytes":8}})";
// ctrl0's first list comes 24 bytes short: its last entry, the drive in bay 11.
const char* const kCtrl0ListShortOfItsLastEntry =
    R"({"match":{"target":"ctrl0","command":"REPORT PHYSICAL LUNS","nth":2},)"
    R"("action":{"kind":"shortAnswer","bytes":24}})";

// Whether some request of the run met the description's fault.
bool faultFired(const std::vector<nlohmann::json>& log)
{
    for (const nlohmann::json& record : log) {
        if (!record["fault"].get<std::string>().empty()) {
            return true;
        }
    }
    return false;
}

TEST_F(HostPackageRun, AHeaderThatMovedNothingLeavesTheEnclosureProcessorListed)
{
    editDescription([](auto& d) {
        d["storage"]["faults"].push_back(nlohmann::ordered_json::parse(kCtrl1HeaderMovesNothing));
    });
    const auto [output, exitCode] = runHost({"/d"});
    ASSERT_EQ(exitCode, 3) << output;
    EXPECT_TRUE(faultFired(loggedRequests()));
    const std::string document = readText(logFolder() / (componentName_ + "_disc.xml"));
    EXPECT_NE(document.find("<device id=\"AC:1500659906,S:8\">"), std::string::npos) << document;
}

// The drive package lists ctrl1's drive 1 and, handed that file back, finds
// it and flashes it.
TEST_F(DrivePackageRun, AHeaderThatMovedNothingLeavesTheDriveListedAndFound)
{
    editDescription([](auto& d) {
        d["storage"]["faults"].push_back(nlohmann::ordered_json::parse(kCtrl1HeaderMovesNothing));
    });
    const auto [discovered, discoveryStatus] = runHost({"/d"});
    ASSERT_EQ(discoveryStatus, 3) << discovered;
    EXPECT_TRUE(faultFired(loggedRequests()));
    const std::string document = readText(logFolder() / (componentName_ + "_disc.xml"));
    EXPECT_NE(document.find("<device id=\"AC:1500659906,PD:1\">"), std::string::npos) << document;

    const std::string file = "C:\\ridurerad\\log\\" + componentName_ + "_disc.xml";
    const auto [output, status] = runHost({"/s", "/u", file});
    EXPECT_EQ(output.find("Could not find device"), std::string::npos) << output;
    EXPECT_EQ(status, 2) << output;
}

// ctrl0's drive in bay 11, the report's last entry, is found and flashed
// (deferred, as without the fault).
TEST_F(DrivePackageRun, AListShortOfItsLastEntryLeavesThatDriveFlashed)
{
    editDescription([](auto& d) {
        d["storage"]["faults"].push_back(nlohmann::ordered_json::parse(kCtrl0ListShortOfItsLastEntry));
    });
    const auto [output, exitCode] = runHost({"/verbose_log"});
    EXPECT_EQ(exitCode, 2) << output;
    EXPECT_TRUE(faultFired(loggedRequests()));
    const std::map<std::string, int> statuses = e2etest::flashStatuses(readText(logFolder() / "brlsetup.log"));
    const auto bay11 = statuses.find("Drive 1I:1:11 (Array Controller 0C10 in Slot 1)");
    ASSERT_NE(bay11, statuses.end()) << output;
    EXPECT_EQ(bay11->second, 21) << output;  // deferred to the next reboot
}

}  // namespace
