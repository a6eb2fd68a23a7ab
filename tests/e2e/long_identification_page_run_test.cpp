// The discovery run of the sample package when hba0's drive of the package's
// model answers a device identification page longer than the 157 bytes first
// asked for: read again whole, the drive keeps the identity its NAA
// designator past the first reply gives and stays among the package's
// drives. When the second read fails, the page is not read, even with the NAA
// designator inside the first reply: the drive is left out, as when its
// first read of the page fails.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <ostream>
#include <string>
#include <vector>

#include "host_run_fixture.h"
#include "support/hex_text.h"
#include "support/long_identification_page.h"

namespace {

using e2etest::count;
using e2etest::HostRun;
using e2etest::readText;

struct PageRun {
    const char* name;
    std::vector<uint8_t> page;
    nlohmann::ordered_json faults;  // the storage's faults, an array
    const char* faultedCdb;         // the read of the page each fault meets
    bool listed;                    // the drive is among the package's drives
};

void PrintTo(const PageRun& run, std::ostream* out)
{
    *out << run.name;
}

class LongIdentificationPage : public HostRun, public ::testing::WithParamInterface<PageRun> {};

TEST_P(LongIdentificationPage, TheDriveIsAPackageDriveOnlyByItsWholePage)
{
    const PageRun& run = GetParam();
    const std::string page = testsupport::hexText(run.page);
    bool given = false;
    editDescription([&](auto& description) {
        description["storage"]["faults"] = run.faults;
        description["storage"]["requestLog"] = "requests.jsonl";
        for (auto& adapter : description["storage"]["adapters"]) {
            if (!adapter.contains("devices")) continue;
            for (auto& device : adapter["devices"]) {
                if (device["name"] == "hba0disk0") {
                    device["rawReplies"] = {{"vpdPages", {{"83", page}}}};
                    given = true;
                }
            }
        }
    });
    ASSERT_TRUE(given) << "the example machine has no hba0disk0";

    const auto [output, exitCode] = runHost({"/d"});
    EXPECT_EQ(exitCode, 3) << output;
    const std::string document = readText(logFolder() / (componentName_ + "_disc.xml"));
    const std::size_t drive = document.find("<device id=\"NONQJPD:5000C500000000A1\">");
    // The package's three other drives of the model, behind the RAID
    // controllers.
    EXPECT_EQ(count(document, "<product_id value=\"XQSIM0600\""), run.listed ? 4u : 3u) << document;
    if (run.listed) {
        ASSERT_NE(drive, std::string::npos) << document;
        const std::string entry = document.substr(drive, document.find("</device>", drive) - drive);
        EXPECT_NE(entry.find("<product_id value=\"XQSIM0600\""), std::string::npos) << entry;
    } else {
        EXPECT_EQ(drive, std::string::npos) << document;
    }

    // Each fault met its read of the page.
    std::vector<std::string> faulted;
    for (const nlohmann::json& record : loggedRequests()) {
        if (!record["fault"].get<std::string>().empty()) {
            faulted.push_back(record["target"].get<std::string>() + " " + record["cdb"].get<std::string>());
        }
    }
    EXPECT_EQ(faulted, std::vector<std::string>(run.faults.size(), std::string("hba0/5000C500000000A1 ") + run.faultedCdb));
}

// One UNIT ATTENTION, as a drive answers first after a reset, on the drive's
// nth INQUIRY.
nlohmann::ordered_json unitAttentionOnInquiry(unsigned nth)
{
    return {{"match", {{"target", "hba0disk0"}, {"command", "INQUIRY"}, {"nth", nth}}},
            {"action", {{"kind", "checkCondition"}, {"sense", {{"key", 6}, {"asc", 0x29}, {"ascq", 0}}}}}};
}

INSTANTIATE_TEST_SUITE_P(
    HostRun, LongIdentificationPage,
    ::testing::Values(PageRun{"NaaPastTheFirstReply", testsupport::LongIdentificationPage("5000C500000000A1"),
                              nlohmann::ordered_json::array(), "", true},
                      // The drive's fifth INQUIRY is its second of the page.
                      PageRun{"NaaInTheFirstReplyAndTheSecondReadFails",
                              testsupport::NaaFirstIdentificationPage("5000C500000000A1"),
                              nlohmann::ordered_json::array({unitAttentionOnInquiry(5)}), "12018300c800", false},
                      PageRun{"TheFirstReadFails", testsupport::NaaFirstIdentificationPage("5000C500000000A1"),
                              nlohmann::ordered_json::array({unitAttentionOnInquiry(4)}), "120183009d00", false}),
    [](const ::testing::TestParamInfo<PageRun>& info) { return std::string(info.param.name); });

}  // namespace
