// The discovery file through the host: the host package lists its
// controllers and enclosure processors with the versions of the images a
// flash would take for them, and a file handed back with "/u" selects every
// device it lists, also one whose id, read from the device, holds a line
// feed.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "host_package_run.h"
#include "support/hex_text.h"

namespace {

using e2etest::HostPackageRun;
using e2etest::HostRun;
using e2etest::readText;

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

// A device identification page whose only designator is a SCSI name string
// (UTF-8, of the logical unit) with a line feed inside, NUL-padded to a
// multiple of four bytes.
std::string nameStringPage(const std::string& name)
{
    std::vector<uint8_t> designator(name.begin(), name.end());
    designator.resize((designator.size() + 4) / 4 * 4, 0);
    std::vector<uint8_t> page = {0x00, 0x83, 0x00, static_cast<uint8_t>(designator.size() + 4),
                                 0x03, 0x08, 0x00, static_cast<uint8_t>(designator.size())};
    page.insert(page.end(), designator.begin(), designator.end());
    return testsupport::hexText(page);
}

TEST_F(HostRun, ADiscoveryFileHandedBackSelectsADriveWhoseIdHoldsALineFeed)
{
    const std::string name = "iqn.2026-12.sim:disk\n01";
    editDescription([&](auto& d) {
        d["storage"]["requestLog"] = "requests.jsonl";
        for (auto& adapter : d["storage"]["adapters"]) {
            if (adapter["name"] != "hba0") {
                continue;
            }
            for (auto& device : adapter["devices"]) {
                if (device["name"] == "hba0disk0") {
                    device["rawReplies"]["vpdPages"]["83"] = nameStringPage(name);
                }
            }
        }
    });
    const auto [discovered, discoveryStatus] = runHost({"/d"});
    ASSERT_EQ(discoveryStatus, 3) << discovered;
    const std::string file = "C:\\ridurerad\\log\\" + componentName_ + "_disc.xml";
    const std::string document = readText(logFolder() / (componentName_ + "_disc.xml"));
    ASSERT_NE(document.find("<device id=\"NONQJPD:iqn.2026-12.sim:disk&#10;01\">"), std::string::npos) << document;

    const auto [output, status] = runHost({"/s", "/u", file});
    EXPECT_EQ(output.find("Could not find device"), std::string::npos) << output;
    EXPECT_TRUE(status == 1 || status == 2) << output;
    // The drive took the package's image.
    size_t downloads = 0;
    for (const nlohmann::json& record : loggedRequests()) {
        const e2etest::Request request = e2etest::requestOf(record);
        downloads += request.target == "hba0/5000C500000000A1" && request.command == "WRITE BUFFER" && request.succeeded;
    }
    EXPECT_GT(downloads, 0u) << output;
}

} // namespace
