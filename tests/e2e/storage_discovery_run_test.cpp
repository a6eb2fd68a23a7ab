// The sample package on the example machine, through the storage bridge and
// the real transports: the discovery run lists the drives of the package's
// support key, and the engineering log's device tree shows the machine's
// controllers, adapters, enclosure processors and drives, with nothing below
// the generic adapter whose subsystem id is 0.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <set>
#include <string>

#include "host_run_fixture.h"

namespace fs = std::filesystem;

namespace {

using e2etest::count;
using e2etest::HostRun;
using e2etest::readText;

// The drives of the example machine whose model is one of the package's
// support keys: XQSIM0600 (SAS) in ctrl0's bays 0 and 9, ctrl1's bay 1 and on
// hba0's phy 0; XQSIM0960 (SATA) in ctrl0's bays 10 and 11, ctrl1's bay 2, on
// hba0's phy 4 and on the AHCI adapter.
const char* const kSasDrives[] = {"AC:2993686580,PD:0", "AC:2993686580,PD:9", "AC:1500659906,PD:1",
                                  "NONQJPD:5000C500000000A1"};
const char* const kSataDrives[] = {"AC:2993686580,PD:10", "AC:2993686580,PD:11", "AC:1500659906,PD:2",
                                   "NONQJPD:5000C500000000E2", "NONQJPD:ATA0000002"};

TEST_F(HostRun, DiscoveryListsTheDrivesOfTheSupportKey)
{
    const auto [output, exitCode] = runHost({"/d"});
    EXPECT_EQ(exitCode, 3) << output;
    EXPECT_NE(output.find("Device discovery complete"), std::string::npos) << output;

    const std::string document = readText(logFolder() / (componentName_ + "_disc.xml"));
    const auto listed = [&](const char* id) {
        EXPECT_NE(document.find("<device id=\"" + std::string(id) + "\">"), std::string::npos) << id << "\n" << document;
    };
    std::for_each(std::begin(kSasDrives), std::end(kSasDrives), listed);
    std::for_each(std::begin(kSataDrives), std::end(kSataDrives), listed);
    EXPECT_EQ(count(document, "<device id="), std::size(kSasDrives) + std::size(kSataDrives)) << document;
    EXPECT_EQ(count(document, "<product_id value=\"XQSIM0600\""), std::size(kSasDrives)) << document;
    EXPECT_EQ(count(document, "<product_id value=\"XQSIM0960\""), std::size(kSataDrives)) << document;
    // Every drive runs A100; the package's image for its model is A200.
    EXPECT_EQ(count(document, "<version value=\"A200\" />\n\t\t\t\t<active_version value=\"A100\" />\n"
                              "\t\t\t\t<action value=\"upgrade\" />"),
              std::size(kSasDrives) + std::size(kSataDrives))
        << document;
}

// Every array controller, host bus adapter, enclosure processor and physical
// drive of the example machine, by its id.
const char* const kTreeDevices[] = {
    "AC:2993686580", "AC:2993686580,PD:0", "AC:2993686580,PD:1", "AC:2993686580,PD:4", "AC:2993686580,PD:5",
    "AC:2993686580,PD:6", "AC:2993686580,PD:7", "AC:2993686580,PD:9", "AC:2993686580,PD:10", "AC:2993686580,PD:11",
    "AC:2993686580,S:3", "AC:1500659906", "AC:1500659906,PD:0", "AC:1500659906,PD:1", "AC:1500659906,PD:2",
    "AC:1500659906,PD:9", "AC:1500659906,S:8",
    "AC:844475403", "AC:844475403,PD:5",
    "AC:2777204887", "AC:2777204887,PD:0",
    "HBA:2405799005", "NONQJPD:5000C500000000A1", "NONQJPD:5000C500000000B1", "NONQJPD:5000C500000000E1",
    "NONQJPD:5000C500000000E2",
    "HBA:2405799005,S:500605B0000000FE",
    "HBA:774406780", "NONQJPD:S4EWNX0N123456",
    "HBA:3690089743", "NONQJPD:5000C5001234ABCD",
    "HBA:2427930891",
    "HBA:1153591744", "NONQJPD:ATA0000001", "NONQJPD:ATA0000002",
    "HBA:2397168251:Channel 1", "NONQJPD:IDE0000001",
};

TEST_F(HostRun, EngineeringLogShowsTheMachinesDeviceTree)
{
    const auto [output, exitCode] = runHost({"/verbose_log"});
    EXPECT_EQ(exitCode, 2) << output;
    EXPECT_NE(output.find("See log at"), std::string::npos) << output;

    const std::string log = engineeringLog();
    ASSERT_FALSE(log.empty()) << output;

    // The ids the tree's nodes print.
    std::set<std::string> ids;
    const std::regex idLine(R"(\tID:\s+([^\r\n]*[^\s]))");
    for (auto it = std::sregex_iterator(log.begin(), log.end(), idLine); it != std::sregex_iterator(); ++it) {
        ids.insert((*it)[1].str());
    }
    for (const char* id : kTreeDevices) {
        EXPECT_EQ(ids.count(id), 1u) << id << " missing from\n" << log;
    }
    // The disk below the generic adapter of subsystem id 0 (HBA:2427930891)
    // is hidden.
    EXPECT_EQ(log.find("5000C5001234ABCE"), std::string::npos) << log;
    EXPECT_EQ(log.find("S1MD0000002"), std::string::npos) << log;
}

} // namespace
