// The host package's discovery on a machine whose RAID controller was just
// reset: one UNIT ATTENTION on ctrl1's first REPORT PHYSICAL LUNS, what a
// controller answers first after a reset, costs the discovery nothing. The
// discovery file still lists ctrl1's enclosure processor, and ctrl1's drives
// are reached at their own addresses, not at the placeholder of a device the
// controller did not report. Nor does one on ctrl0's first logical drive
// status read: the reads after it ask the whole status again. Nor a ctrl0
// that answers every status read a little short: the first read's reply
// held the size of the whole status, which the reads after it ask.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "host_package_run.h"

namespace {

using e2etest::HostPackageRun;
using e2etest::readText;
using e2etest::Request;

// ctrl1's drives (device numbers 0, 1, 2 and 9) by the addresses the
// request log gives them.
const std::set<std::string> kCtrl1Drives = {"ctrl1/CISS:0000000000000001", "ctrl1/CISS:0000000000000101",
                                            "ctrl1/CISS:0000000000000201", "ctrl1/CISS:0000000000000901"};

TEST_F(HostPackageRun, AUnitAttentionOnAControllersFirstDeviceReportCostsTheDiscoveryNothing)
{
    editDescription([](auto& d) {
        d["storage"]["faults"].push_back(nlohmann::ordered_json::parse(
            R"({"match":{"target":"ctrl1","command":"REPORT PHYSICAL LUNS","nth":1},)"
            R"("action":{"kind":"checkCondition","sense":{"key":6,"asc":41,"ascq":0}}})"));
    });
    const auto [output, exitCode] = runHost({"/d"});
    ASSERT_EQ(exitCode, 3) << output;

    const std::string document = readText(logFolder() / (componentName_ + "_disc.xml"));
    EXPECT_NE(document.find("<device id=\"AC:1500659906,S:8\">"), std::string::npos) << document;

    const std::vector<Request> log = requests();
    size_t refused = 0;
    std::set<std::string> drivesAsked;
    for (const Request& request : log) {
        refused += request.target == "ctrl1/CISS:0000000000000000" && request.command == "REPORT PHYSICAL LUNS" &&
                   !request.succeeded;
        if (kCtrl1Drives.count(request.target) != 0 && request.command == "INQUIRY" && request.succeeded) {
            drivesAsked.insert(request.target);
        }
    }
    EXPECT_EQ(refused, 1u) << "the fault answered one report";
    EXPECT_EQ(drivesAsked, kCtrl1Drives);
}

TEST_F(HostPackageRun, AUnitAttentionOnAControllersFirstStatusReadLeavesTheReplySizeToTheNextRead)
{
    editDescription([](auto& d) {
        d["storage"]["faults"].push_back(nlohmann::ordered_json::parse(
            R"({"match":{"target":"ctrl0","command":"BMIC READ 0x12","nth":1},)"
            R"("action":{"kind":"checkCondition","sense":{"key":6,"asc":41,"ascq":0}}})"));
    });
    const auto [output, exitCode] = runHost({"/d"});
    ASSERT_EQ(exitCode, 3) << output;

    // The transfer length each of ctrl0's status reads asked (command block
    // bytes 7 and 8), "refused" for the one the fault answered.
    std::vector<std::string> asked;
    for (const Request& request : requests()) {
        if (request.target == "ctrl0/CISS:0000000000000000" && request.command == "BMIC READ 0x12") {
            asked.push_back(request.fault.empty() ? std::to_string(request.cdb[7] << 8 | request.cdb[8]) : "refused");
        }
    }
    // The refused first send, the read's own send at the record's size, the
    // next read's first send, then every read whole.
    ASSERT_GE(asked.size(), 4u);
    std::vector<std::string> expected = {"refused", "1536", "1536"};
    expected.resize(asked.size(), "2400");
    EXPECT_EQ(asked, expected);
}

// ctrl0 (256 physical drives: a status of 2400 bytes) answers every logical
// drive status read 8 bytes short. The first read asks the record's 1536
// bytes and moves the size field at byte 1020: the reads after it ask 2400.
TEST_F(HostPackageRun, AControllerThatAlwaysAnswersAStatusReadShortHasItsSizeLearnt)
{
    editDescription([](auto& d) {
        d["storage"]["faults"].push_back(nlohmann::ordered_json::parse(
            R"({"match":{"target":"ctrl0","command":"BMIC READ 0x12"},)"
            R"("action":{"kind":"shortAnswer","bytes":8}})"));
    });
    const auto [output, exitCode] = runHost({"/d"});
    ASSERT_EQ(exitCode, 3) << output;

    // The transfer length each of ctrl0's status reads asked (command block
    // bytes 7 and 8); every one of them cut by the fault.
    std::vector<uint32_t> asked;
    for (const Request& request : requests()) {
        if (request.target == "ctrl0/CISS:0000000000000000" && request.command == "BMIC READ 0x12") {
            EXPECT_FALSE(request.fault.empty()) << "every status read is answered short";
            asked.push_back(static_cast<uint32_t>(request.cdb[7] << 8 | request.cdb[8]));
        }
    }
    ASSERT_GE(asked.size(), 2u);
    std::vector<uint32_t> expected(asked.size(), 2400);
    expected[0] = 1536;
    EXPECT_EQ(asked, expected);
}

}  // namespace
