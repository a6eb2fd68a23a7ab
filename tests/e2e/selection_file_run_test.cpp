// A discovery file handed back with "/u" through the host, for two drives of
// the drive package whose SCSI name strings differ only beyond ASCII, where
// the parser gives them back alike: each entry names its own drive, a
// skipped drive is never flashed, an entry whose drive is no longer found
// names none, and an entry whose id attribute is named other than "id" has
// none.

#include <gtest/gtest.h>

#include <fstream>
#include <ostream>
#include <set>
#include <string>

#include "drive_pair_run.h"
#include "request_records.h"

namespace {

using e2etest::DrivePairRun;
using e2etest::readText;

constexpr const char* kDisk0 = "hba0/5000C500000000A1";
constexpr const char* kDisk1 = "hba0/5000C500000000B1";

struct DrivePair {
    const char* case_;
    std::string name0;  // hba0disk0's SCSI name string
    std::string name1;  // hba0disk1's
    std::string entry1; // hba0disk1's name string as its entry in the discovery file holds it
    bool skip0;         // the action of hba0disk0's entry is "skip"
    bool skip1;
    bool refuseName1;   // hba0disk1's page 0x83 read is refused once in the "/s /u" run
    std::set<std::string> flashed;  // of the two drives WRITE BUFFER was sent to
    std::string failure{};          // what the run that ends 0 prints
    // hba0disk0's entry has its id under "\u0169d", which the parser narrows
    // to "id", in place of "id".
    bool tildeNamedId0 = false;
};

void PrintTo(const DrivePair& pair, std::ostream* out)
{
    *out << pair.case_;
}

class SelectionFileRun : public DrivePairRun, public ::testing::WithParamInterface<DrivePair> {
protected:
    // Refuses the first INQUIRY for page 0x83 hba0disk1 receives.
    void refuseName1Once()
    {
        editDescription([](auto& d) {
            d["storage"]["faults"] = nlohmann::ordered_json::array(
                {{{"match", {{"target", "hba0disk1"}, {"command", "INQUIRY"}, {"nth", kName1Inquiry}}},
                  {"action",
                   {{"kind", "checkCondition"}, {"sense", {{"key", 5}, {"asc", 0x24}, {"ascq", 0}}}}}}});
        });
    }

    // The drives WRITE BUFFER was sent to, answered good or not.
    std::set<std::string> flashedDrives() const
    {
        std::set<std::string> flashed;
        for (const nlohmann::json& record : loggedRequests()) {
            const e2etest::Request request = e2etest::requestOf(record);
            if (request.command == "WRITE BUFFER" &&
                (request.target == kDisk0 || request.target == kDisk1)) {
                flashed.insert(request.target);
            }
        }
        return flashed;
    }

    // Which of hba0disk1's INQUIRY requests in a run reads page 0x83: after
    // the standard data and the list of pages.
    static constexpr int kName1Inquiry = 4;
};

TEST_P(SelectionFileRun, EachEntryNamesItsOwnDrive)
{
    const DrivePair& pair = GetParam();
    nameDrives(pair.name0, pair.name1);
    const auto [discovered, discoveryStatus] = runHost({"/d"});
    ASSERT_EQ(discoveryStatus, 3) << discovered;
    std::string document = readText(logFolder() / (componentName_ + "_disc.xml"));
    if (pair.skip0) {
        skipEntry(document, "NONQJPD:" + pair.name0);
    }
    if (pair.skip1) {
        skipEntry(document, "NONQJPD:" + pair.entry1);
    }
    if (pair.tildeNamedId0) {
        const std::string entry0 = "<device id=\"NONQJPD:" + pair.name0 + "\">";
        const size_t at = document.find(entry0);
        ASSERT_NE(at, std::string::npos) << document;
        document.replace(at, entry0.size(), "<device \xC5\xA9" "d=\"NONQJPD:" + pair.name0 + "\">");
    }
    std::ofstream(logFolder() / "selection.xml", std::ios::binary) << document;
    if (pair.refuseName1) {
        refuseName1Once();
    }

    const auto [output, status] = runHost({"/s", "/u", "C:\\ridurerad\\log\\selection.xml"});
    if (pair.refuseName1) {
        bool refused = false;
        for (const nlohmann::json& record : loggedRequests()) {
            const e2etest::Request request = e2etest::requestOf(record);
            refused = refused || (request.target == kDisk1 && request.command == "INQUIRY" && request.cdb.size() > 2 &&
                                  request.cdb[2] == 0x83 && !request.fault.empty());
        }
        ASSERT_TRUE(refused) << "the fault missed hba0disk1's page 0x83 read";
    }
    EXPECT_EQ(flashedDrives(), pair.flashed) << output;

    if (pair.failure.empty()) {
        EXPECT_EQ(output.find("Could not find device"), std::string::npos) << output;
        EXPECT_TRUE(status == 1 || status == 2) << output;
    } else {
        EXPECT_NE(output.find(pair.failure), std::string::npos) << output;
        EXPECT_EQ(status, 0) << output;
    }
}

const std::string kTildeI = "iqn.2026-12.sim:disk\xC5\xA9" "01";  // U+0169, given back as 'i'
const std::string kI = "iqn.2026-12.sim:diski01";
const std::string kEAcute = "iqn.2026-12.sim:disk\xC3\xA9" "01";  // U+00E9, given back as the byte E9
const std::string kByteE9 = "iqn.2026-12.sim:disk\xE9" "01";
const std::string kJCaron = "iqn.2026-12.sim:disk\xC7\xA9" "01";  // U+01E9, given back as the byte E9

INSTANTIATE_TEST_SUITE_P(
    HostRun, SelectionFileRun,
    ::testing::Values(DrivePair{"TildeBesideISkipped", kTildeI, kI, kI, false, true, false, {kDisk0}},
                      DrivePair{"TildeBesideIBothKept", kTildeI, kI, kI, false, false, false, {kDisk0, kDisk1}},
                      DrivePair{"EAcuteBesideByteE9Skipped", kEAcute, kByteE9, "iqn.2026-12.sim:disk?01", false, true,
                                false, {kDisk0}},
                      DrivePair{"JCaronNotFoundBesideEAcuteSkipped", kEAcute, kJCaron, kJCaron, true, false, true, {},
                                "Could not find device NONQJPD:" + kJCaron},
                      DrivePair{"TildeNamedIdBesideISkipped", kTildeI, kI, kI, false, true, false, {},
                                "Missing attribute for device ID", true}),
    [](const ::testing::TestParamInfo<DrivePair>& info) { return std::string(info.param.case_); });

// hba0disk1's name string "…disk01" ends in one more character than
// hba0disk0's "…disk0", and hba0disk1 is skipped; one of hba0disk1's INQUIRY
// reads in the "/s /u" run comes back 3 bytes short (for its page 0x83, the
// name cut to "…disk0"). A read cut short names nothing: the skipped drive is
// never sent a WRITE BUFFER, answered or not.
class CutNameRun : public DrivePairRun, public ::testing::WithParamInterface<int> {};

TEST_P(CutNameRun, TheSkippedDriveIsNeverWritten)
{
    const std::string name1 = "iqn.2026-12.sim:disk01";
    nameDrives("iqn.2026-12.sim:disk0", name1);
    const std::string document = discoveredSkipping(name1);
    ASSERT_FALSE(HasFailure());
    std::ofstream(logFolder() / "selection.xml", std::ios::binary) << document;
    const int nth = GetParam();
    editDescription([nth](auto& d) {
        d["storage"]["faults"] = nlohmann::ordered_json::array(
            {{{"match", {{"target", "hba0disk1"}, {"command", "INQUIRY"}, {"nth", nth}}},
              {"action", {{"kind", "shortAnswer"}, {"bytes", 3}}}}});
    });

    const auto [output, status] = runHost({"/s", "/u", "C:\\ridurerad\\log\\selection.xml"});
    bool cut = false;
    int writes = 0;
    for (const nlohmann::json& record : loggedRequests()) {
        const e2etest::Request request = e2etest::requestOf(record);
        cut = cut || (request.target == kDisk1 && request.command == "INQUIRY" && !request.fault.empty());
        writes += request.target == kDisk1 && request.command == "WRITE BUFFER" ? 1 : 0;
    }
    ASSERT_TRUE(cut) << "the fault cut none of hba0disk1's INQUIRY reads";
    EXPECT_EQ(writes, 0) << output;
}

INSTANTIATE_TEST_SUITE_P(HostRun, CutNameRun, ::testing::Range(1, 7),
                         [](const ::testing::TestParamInfo<int>& info) { return "Inquiry" + std::to_string(info.param); });

} // namespace
