// The discovery file through the host: the host package lists its
// controllers and enclosure processors with the versions of the images a
// flash would take for them, and a file handed back with "/u" selects every
// device it lists, also one whose id, read from the device, holds a line
// feed, a control byte, a byte that is not UTF-8 or a character beyond ASCII.

#include <gtest/gtest.h>

#include <ostream>
#include <set>
#include <string>

#include "host_package_run.h"
#include "support/name_string_page.h"

namespace {

using e2etest::HostPackageRun;
using e2etest::HostRun;
using e2etest::readText;
using testsupport::nameStringPage;

// "<version> <action>" of the device's entry in a discovery document.
std::string versionAndAction(const std::string& document, const std::string& id)
{
    const size_t device = document.find("<device id=\"" + id + "\">");
    if (device == std::string::npos) {
        return "missing";
    }
    const auto value = [&](const std::string& element) {
        const std::string head = "<" + element + " value=\"";
        const size_t at = document.find(head, document.find("<fw_item>", device)) + head.size();
        return document.substr(at, document.find('"', at) - at);
    };
    return value("version") + " " + value("action");
}

TEST_F(HostPackageRun, DiscoveryGivesEachDeviceTheVersionOfItsImage)
{
    const auto [output, exitCode] = runHost({"/d"});
    ASSERT_EQ(exitCode, 3) << output;
    const std::string document = readText(logFolder() / (componentName_ + "_disc.xml"));
    // The controllers run 1.00 (the controller image is 2.62), the enclosure
    // processors 0100 (the enclosure image is 0200).
    for (const char* controller : {"AC:2993686580", "AC:1500659906"}) {
        EXPECT_EQ(versionAndAction(document, controller), "2.62 upgrade") << controller << "\n" << document;
    }
    for (const char* processor : {"AC:2993686580,S:3", "AC:1500659906,S:8", "HBA:2405799005,S:500605B0000000FE"}) {
        EXPECT_EQ(versionAndAction(document, processor), "0200 upgrade") << processor << "\n" << document;
    }
}

struct OddName {
    const char* case_;
    std::string name;       // hba0disk0's SCSI name string
    std::string writtenId;  // its device's id as the discovery file writes it
};

void PrintTo(const OddName& odd, std::ostream* out)
{
    *out << odd.case_;
}

class OddNameRun : public HostRun, public ::testing::WithParamInterface<OddName> {};

// The package's drives flash whatever hba0disk0's name string holds: the
// discovery file carries its id as a reader takes it back, and handed back it
// selects that drive and the others.
TEST_P(OddNameRun, ADiscoveryFileHandedBackSelectsEveryDrive)
{
    const OddName& odd = GetParam();
    editDescription([&](auto& d) {
        d["storage"]["requestLog"] = "requests.jsonl";
        for (auto& adapter : d["storage"]["adapters"]) {
            if (adapter["name"] != "hba0") {
                continue;
            }
            for (auto& device : adapter["devices"]) {
                if (device["name"] == "hba0disk0") {
                    device["rawReplies"]["vpdPages"]["83"] = nameStringPage(odd.name);
                }
            }
        }
    });
    const auto [discovered, discoveryStatus] = runHost({"/d"});
    ASSERT_EQ(discoveryStatus, 3) << discovered;
    const std::string file = "C:\\ridurerad\\log\\" + componentName_ + "_disc.xml";
    const std::string document = readText(logFolder() / (componentName_ + "_disc.xml"));
    ASSERT_NE(document.find("<device id=\"" + odd.writtenId + "\">"), std::string::npos) << document;

    const auto [output, status] = runHost({"/s", "/u", file});
    EXPECT_EQ(output.find("Failed to parse XML data"), std::string::npos) << output;
    EXPECT_EQ(output.find("Could not find device"), std::string::npos) << output;
    EXPECT_TRUE(status == 1 || status == 2) << output;
    // The drives of the package's model and its SATA model took the image
    // through WRITE BUFFER, hba0disk0 among them.
    std::set<std::string> flashed;
    for (const nlohmann::json& record : loggedRequests()) {
        const e2etest::Request request = e2etest::requestOf(record);
        if (request.command == "WRITE BUFFER" && request.succeeded) {
            flashed.insert(request.target);
        }
    }
    for (const char* target : {"ctrl0bay0", "ctrl0bay10", "ctrl1/CISS:0000000000000101", "ctrl1/CISS:0000000000000201",
                               "hba0/5000C500000000A1"}) {
        EXPECT_EQ(flashed.count(target), 1u) << target << "\n" << output;
    }
}

INSTANTIATE_TEST_SUITE_P(
    HostRun, OddNameRun,
    ::testing::Values(OddName{"LineFeed", "iqn.2026-12.sim:disk\n01", "NONQJPD:iqn.2026-12.sim:disk&#10;01"},
                      OddName{"ControlByte", "iqn.2026-12.sim:disk\x01" "01", "NONQJPD:iqn.2026-12.sim:disk?01"},
                      OddName{"NotUtf8", "iqn.2026-12.sim:disk\xFF" "01", "NONQJPD:iqn.2026-12.sim:disk?01"},
                      OddName{"TwoByteUtf8", "iqn.2026-12.sim:disk\xC3\xA9" "01",
                              "NONQJPD:iqn.2026-12.sim:disk\xC3\xA9" "01"},
                      OddName{"ThreeByteUtf8", "iqn.2026-12.sim:disk\xE2\x82\xAC" "01",
                              "NONQJPD:iqn.2026-12.sim:disk\xE2\x82\xAC" "01"},
                      OddName{"FourByteUtf8", "iqn.2026-12.sim:disk\xF0\x9F\x98\x80" "01",
                              "NONQJPD:iqn.2026-12.sim:disk\xF0\x9F\x98\x80" "01"}),
    [](const ::testing::TestParamInfo<OddName>& info) { return std::string(info.param.case_); });

} // namespace
