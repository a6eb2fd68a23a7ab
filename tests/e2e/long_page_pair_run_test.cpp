// hba0disk1, a drive of the drive package skipped in the discovery file
// handed back with "/u", whose device identification page is longer than the
// 157 bytes first read: its first 157 bytes hold the same SCSI name string as
// hba0disk0's page ("…disk0"), its NAA designator (5000C500000000B1, its id)
// lies past them. When the second, whole read of the page fails in the
// "/s /u" run (1 or 3 bytes short, or a UNIT ATTENTION), the drive is read as
// when its page cannot be read, never keyed by the name string of its first
// 157 bytes: the skipped drive is never written, hba0disk0 still is.

#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <ostream>
#include <string>

#include "drive_pair_run.h"
#include "request_records.h"
#include "support/hex_text.h"
#include "support/long_identification_page.h"

namespace {

using e2etest::DrivePairRun;

constexpr const char* kName = "iqn.2026-12.sim:disk0";
constexpr const char* kDisk0 = "hba0/5000C500000000A1";

constexpr const char* kNaa1 = "5000C500000000B1";
constexpr const char* kDisk1 = "hba0/5000C500000000B1";
// hba0disk1's INQUIRY of the "/s /u" run that reads the whole page.
constexpr unsigned kWholePageInquiry = 5;

struct LongPagePair {
    const char* case_;
    nlohmann::ordered_json action;  // on the whole page's read
};

void PrintTo(const LongPagePair& pair, std::ostream* out)
{
    *out << pair.case_;
}

class LongPagePairRun : public DrivePairRun, public ::testing::WithParamInterface<LongPagePair> {};

TEST_P(LongPagePairRun, TheSkippedDriveIsNeverWritten)
{
    const LongPagePair& pair = GetParam();
    pairDrives(testsupport::nameStringPage(kName),
               testsupport::hexText(testsupport::NameFirstIdentificationPage(kName, kNaa1)));
    const std::string document = discoveredSkipping(kNaa1);
    ASSERT_FALSE(HasFailure());
    // Beside the long page's drive, by its NAA, hba0disk0 by its name.
    ASSERT_NE(document.find("<device id=\"NONQJPD:" + std::string(kName) + "\">"), std::string::npos) << document;
    std::ofstream(logFolder() / "selection.xml", std::ios::binary) << document;
    editDescription([&](auto& d) {
        d["storage"]["faults"] = nlohmann::ordered_json::array(
            {{{"match", {{"target", "hba0disk1"}, {"command", "INQUIRY"}, {"nth", kWholePageInquiry}}},
              {"action", pair.action}}});
    });

    const auto [output, status] = runHost({"/s", "/u", "C:\\ridurerad\\log\\selection.xml"});
    bool acted = false;
    int skippedWrites = 0;
    int disk0Writes = 0;
    for (const nlohmann::json& record : loggedRequests()) {
        const e2etest::Request request = e2etest::requestOf(record);
        // The whole page's read: page 0x83, allocation length 168.
        acted = acted || (request.target == kDisk1 && request.command == "INQUIRY" && !request.fault.empty() &&
                          request.cdb.size() > 4 && request.cdb[2] == 0x83 && request.cdb[4] == 168);
        skippedWrites += request.target == kDisk1 && request.command == "WRITE BUFFER" ? 1 : 0;
        disk0Writes += request.target == kDisk0 && request.command == "WRITE BUFFER" ? 1 : 0;
    }
    ASSERT_TRUE(acted) << "the fault missed the skipped drive's whole read of its page";
    EXPECT_EQ(skippedWrites, 0) << output;
    EXPECT_GT(disk0Writes, 0) << output;
}

nlohmann::ordered_json cutBy(unsigned bytes)
{
    return {{"kind", "shortAnswer"}, {"bytes", bytes}};
}

const nlohmann::ordered_json kUnitAttention = {{"kind", "checkCondition"},
                                               {"sense", {{"key", 6}, {"asc", 0x29}, {"ascq", 0}}}};

INSTANTIATE_TEST_SUITE_P(
    HostRun, LongPagePairRun,
    ::testing::Values(LongPagePair{"Cut1", cutBy(1)}, LongPagePair{"Cut3", cutBy(3)},
                      LongPagePair{"UnitAttention", kUnitAttention}),
    [](const ::testing::TestParamInfo<LongPagePair>& info) { return std::string(info.param.case_); });

} // namespace
