// The drive package's discovery with every drive of the machine one of the
// package's models, when a drive behind the SIS controller or the PQI
// controller answers its 95-byte INQUIRY with a UNIT ATTENTION, as a drive
// answers first after a reset: the component sends the read again, asking
// the 95 bytes its command block names, and the drive stays in the
// discovery document.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <ostream>
#include <string>
#include <vector>

#include "drive_package_run.h"
#include "request_records.h"

namespace {

using e2etest::DrivePackageRun;
using e2etest::readText;

// Every SCSI disk of the package's SAS model, every SATA and ATA disk of its
// SATA model.
void makeEveryDriveACandidate(nlohmann::ordered_json& node)
{
    if (node.is_object() && node.contains("kind") && node["kind"].is_string()) {
        const std::string kind = node["kind"].get<std::string>();
        if (kind == "scsiDisk" && node.contains("identity")) {
            node["identity"]["vendor"] = "XQ";
            node["identity"]["product"] = "XQSIM0600";
        } else if ((kind == "sataDisk" || kind == "ataDisk") && node.contains("ata")) {
            node["ata"]["model"] = "XQSIM0960";
        }
    }
    if (node.is_structured()) {
        for (auto& child : node) {
            makeEveryDriveACandidate(child);
        }
    }
}

struct ResentRead {
    const char* name;
    const char* drive;   // as faults name it
    const char* target;  // as the request log names it
    unsigned nth;        // the drive's INQUIRY of 95 bytes
    const char* id;      // the drive's id in the discovery document
};

void PrintTo(const ResentRead& run, std::ostream* out)
{
    *out << run.name;
}

class ResentInquiry : public DrivePackageRun, public ::testing::WithParamInterface<ResentRead> {};

TEST_P(ResentInquiry, TheReadSentAgainAsksItsWholeLengthAndTheDriveStays)
{
    const ResentRead& run = GetParam();
    editDescription([&](auto& description) {
        makeEveryDriveACandidate(description["storage"]["adapters"]);
        description["storage"]["faults"].push_back(
            {{"match", {{"target", run.drive}, {"command", "INQUIRY"}, {"nth", run.nth}}},
             {"action", {{"kind", "checkCondition"}, {"sense", {{"key", 6}, {"asc", 0x29}, {"ascq", 0}}}}}});
    });
    const auto [output, exitCode] = runHost({"/d"});
    EXPECT_EQ(exitCode, 3) << output;

    // The INQUIRYs to the drive from the one the fault answered on.
    std::vector<nlohmann::json> inquiries;
    for (const nlohmann::json& record : loggedRequests()) {
        if (record["target"] == run.target && record["command"] == "INQUIRY" &&
            (!inquiries.empty() || !record["fault"].get<std::string>().empty())) {
            inquiries.push_back(record);
        }
    }
    ASSERT_GE(inquiries.size(), 2u) << "the fault acted and the read was sent again";
    const nlohmann::json& refused = inquiries[0];
    EXPECT_EQ(refused["cdb"], "120000005f00");
    EXPECT_EQ(refused["transferLength"], 95u);
    EXPECT_EQ(refused["sense"]["key"], 6);
    const nlohmann::json& again = inquiries[1];
    EXPECT_EQ(again["cdb"], "120000005f00");
    EXPECT_EQ(again["transferLength"], 95u) << again.dump();
    EXPECT_TRUE(e2etest::answeredGood(again)) << again.dump();

    const std::string document = readText(logFolder() / (componentName_ + "_disc.xml"));
    EXPECT_NE(document.find(std::string("<device id=\"") + run.id + "\">"), std::string::npos) << document;
}

INSTANTIATE_TEST_SUITE_P(
    HostRun, ResentInquiry,
    ::testing::Values(ResentRead{"SisDrive", "sis0disk0", "sis0/0000000000000501", 1, "AC:844475403,PD:5"},
                      ResentRead{"PqiDrive", "pqi0disk0", "pqi0/0000004000000001", 2, "AC:2777204887,PD:0"}),
    [](const ::testing::TestParamInfo<ResentRead>& info) { return std::string(info.param.name); });

}  // namespace
