// The devices behind a SAS host bus adapter: its phys by CSMI phy
// information, end devices by INQUIRY through SSP pass-through, expanders by
// SMP REPORT GENERAL and DISCOVER, as the debug log tells the walk.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "debug_messages.h"
#include "platform/storage_miniport_buffer.h"
#include "platform/win32.h"
#include "transport_fixture.h"
#include "velk/system/ControllerDeviceDiscovery.h"

namespace {

using namespace systemtest;
using namespace Core::SysMod;
using Kind = sim::FaultAction::Kind;
using DevicesByKind = Common::map<unsigned short, Common::list<std::string>>;

// Phy 0 a disk; phys 1 and 2 a wide port to an expander that has a disk, a
// cascaded (fanout) expander with another disk, and its enclosure processor
// on a virtual phy; phy 3 a tape drive; phy 4 nothing.
const char* const kStorage = R"({
  "adapters": [{
    "name": "hba0",
    "pci": {"vendor": "E0A2", "device": "0D10", "subsystemVendor": "E0B2", "subsystem": "0011"},
    "service": "LSI_SAS2",
    "objects": ["\\\\.\\Scsi2:"],
    "csmi": {
      "driver": {"name": "simsas2", "description": "Simulated SAS HBA driver", "revision": [2, 51, 7, 1]},
      "controller": {"serial": "HBA0SERIAL01", "slot": 3, "bus": 4, "device": 0, "function": 0},
      "sasAddress": "500605B000000000",
      "phys": [{"port": 0, "attached": "diskA"}, {"port": 1, "attached": "exp0"}, {"port": 1, "attached": "exp0"},
               {"port": 2, "attached": "tape0"}, {"port": 3}]CLAIMED
    },
    "devices": [
      {"name": "diskA", "address": "5000C500000000A1", "kind": "scsiDisk",
       "identity": {"vendor": "SIMVEND", "product": "SIMSAS A", "revision": "A100", "serial": "SASA0001"}},
      {"name": "tape0", "address": "5000C500000000E1", "kind": "tape",
       "identity": {"vendor": "SIMVEND", "product": "SIMTAPE LTO", "revision": "T100", "serial": "TAPE0001"}},
      {"name": "exp0", "address": "500605B0000000FF", "kind": "expander",
       "phys": [{"attached": "hba0"}, {"attached": "hba0"}, {"attached": "diskB"}, {"attached": "exp1"},
                {"attached": "sep0", "virtual": true}]},
      {"name": "diskB", "address": "5000C500000000B1", "kind": "scsiDisk",
       "identity": {"vendor": "SIMVEND", "product": "SIMSAS B", "revision": "B200", "serial": "SASB0001"}},
      {"name": "exp1", "address": "500605B0000001FF", "kind": "expander", "fanout": true,
       "phys": [{"attached": "exp0"}, {"attached": "diskC"}]},
      {"name": "diskC", "address": "5000C500000000C1", "kind": "scsiDisk",
       "identity": {"vendor": "SIMVEND", "product": "SIMSAS C", "revision": "C300", "serial": "SASC0001"}},
      {"name": "sep0", "address": "500605B0000000FE", "kind": "enclosure",
       "identity": {"vendor": "SIMVEND", "product": "SIMSEP", "revision": "E100", "serial": "SEP00001"}}
    ]
  }]
})";

std::string storage(const std::string& claimed = "") {
    std::string text = kStorage;
    return text.replace(text.find("CLAIMED"), 7, claimed);
}

const std::string kNode = "\\\\.\\Scsi2:";
const std::string kBaseId = "PCI\\VEN_E0A2&DEV_0D10\\4&0";

std::string adapter(const std::string& node = kNode) {
    return address({{FieldBaseId, kBaseId},
                    {FieldNodePath, node},
                    {FieldProtocol, "3"},
                    {FieldKind, "CSMI_HBA"}});
}

std::string found(const std::string& protocolAddress, const std::string& parent, const std::string& kind) {
    return address({{FieldBaseId, kBaseId},
                    {FieldNodePath, kNode},
                    {FieldProtocol, "3"},
                    {FieldProtocolAddress, protocolAddress},
                    {FieldParentProtocolAddress, parent},
                    {FieldKind, kind}});
}

std::vector<std::string> listOf(const DevicesByKind& devices, unsigned short kind) {
    std::vector<std::string> out;
    const auto it = devices.find(kind);
    if (it != devices.end()) {
        out.assign(it->second.begin(), it->second.end());
    }
    return out;
}

const std::string kDirect = "CSMI:0:0000000000000000";
const std::string kBehindExp0 = "CSMI:1:500605B0000000FF";
const std::string kBehindExp1 = "CSMI:1:500605B0000001FF";
const std::vector<std::string> kDisks = {found("CSMI:0:5000C500000000A1", kDirect, "PHYSICAL_DRIVE"),
                                         found("CSMI:1:5000C500000000B1", kBehindExp0, "PHYSICAL_DRIVE"),
                                         found("CSMI:1:5000C500000000C1", kBehindExp1, "PHYSICAL_DRIVE")};
const std::vector<std::string> kSeps = {found("CSMI:1:500605B0000000FE", kBehindExp0, "SEP")};
const std::vector<std::string> kExpanders = {found("CSMI:1:500605B0000000FF", kDirect, "EXPANDER"),
                                             found("CSMI:1:500605B0000001FF", kBehindExp0, "EXPANDER")};

size_t countOf(const std::string& command) {
    size_t n = 0;
    for (const sim::RequestRecord& r : requests()) {
        n += r.command == command ? 1 : 0;
    }
    return n;
}

class CSMIDiscovery : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(machine.loaded()) << machine.error();
        plat::test::requestLog().clear();
        debugMessages(0x08);
    }

    storagetest::DescribedMachine machine{storage()};
};

TEST_F(CSMIDiscovery, WalksPhysWidePortsAndCascadedExpanders) {
    plat::test::VirtualClockScope virtualTime;
    const ULONGLONG start = GetTickCount64();
    DevicesByKind devices;
    devices[1].push_back("left over");
    const DiscoveryCount found = DiscoverUnmaskedPhysicalDevices(adapter(), devices);
    EXPECT_EQ(found.found, 6);
    EXPECT_TRUE(found.complete);
    const ULONGLONG elapsed = GetTickCount64() - start;

    // Each kind's list in ascending order of the SAS address read low byte first.
    EXPECT_EQ(listOf(devices, 0), kDisks);
    EXPECT_EQ(listOf(devices, 6), kSeps);
    EXPECT_EQ(listOf(devices, 5), kExpanders);
    EXPECT_EQ(devices.size(), 3u) << "no tape drive list, and the left-over one is gone";

    // The wide port's expander is walked once; each DISCOVER waits 50 ms.
    EXPECT_EQ(countOf("SMP REPORT GENERAL"), 2u);
    EXPECT_EQ(countOf("SMP DISCOVER"), 7u);
    EXPECT_GE(elapsed, 7u * 50u);

    EXPECT_EQ(debugMessages(0x08), (std::vector<std::string>{
                                       "Entered DiscoverUnmaskedPhysicalDevices",
                                       "Entered DiscoverCSMIPhysicalDevices.",
                                       "CSMI GetPhysInfo returns 5 phys",
                                       "Phy 0: End device.",
                                       "Direct Access Device. Product ID: SIMSAS A        ",
                                       "Phy 1: Expander.",
                                       "Expander reports 5 phys",
                                       "Direct Access Device. Product ID: SIMSAS B        ",
                                       "Expander reports 2 phys",
                                       "Direct Access Device. Product ID: SIMSAS C        ",
                                       "SES Device. Product ID: SIMSEP          ",
                                       "Phy 2: Expander.",
                                       "Phy 3: End device.",
                                       "Sequential Access Device. Product ID: SIMTAPE LTO     ",
                                       "Phy 4: Unknown or not connected.",
                                       "DiscoverCSMIPhysicalDevices discovered 6 devices",
                                       "DiscoverUnmaskedPhysicalDevices discovered 6 devices",
                                   }));
}

TEST_F(CSMIDiscovery, AFailedPhyInformationRequestFindsNothing) {
    struct Case {
        sim::FaultAction action;
        const char* line;
    };
    sim::FaultAction refused;
    refused.kind = Kind::ReturnCode;
    refused.error = 1;
    const Case cases[] = {
        {refused, "CSMI GetPhyInfo failed in DiscoverCSMIPhysicalDevices. ReturnCode: 0x00000001, llError: 0x00000000"},
        {systemError(ERROR_IO_DEVICE),
         "CSMI GetPhyInfo failed in DiscoverCSMIPhysicalDevices. ReturnCode: 0x00000000, llError: 0x0000045D"},
    };
    for (const Case& c : cases) {
        plat::test::faults().clear();
        sim::FaultMatch match;
        match.command = "CSMI GET PHY INFO";
        inject(match, c.action);
        DevicesByKind devices;
        const DiscoveryCount found = DiscoverCSMIPhysicalDevices(adapter(), devices);
        EXPECT_EQ(found.found, 0) << c.line;
        EXPECT_FALSE(found.complete) << c.line;
        EXPECT_EQ(devices.size(), 0u);
        EXPECT_EQ(debugMessages(0x08), (std::vector<std::string>{"Entered DiscoverCSMIPhysicalDevices.", c.line,
                                                                 "DiscoverCSMIPhysicalDevices discovered 0 devices"}));
    }
}

TEST_F(CSMIDiscovery, ANodeThatDoesNotOpenFindsNothing) {
    DevicesByKind devices;
    const DiscoveryCount found = DiscoverCSMIPhysicalDevices(adapter("\\\\.\\Scsi9:"), devices);
    EXPECT_EQ(found.found, 0);
    EXPECT_FALSE(found.complete);
    const auto lines = debugMessages(0x08);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1].rfind("Node open failed in DiscoverCSMIPhysicalDevices. Code: 0x", 0), 0u) << lines[1];
    EXPECT_TRUE(requests().empty());
}

// A device that fails its INQUIRY, a phy whose DISCOVER fails or the phys
// of an expander whose REPORT GENERAL fails are left out; the walk goes on
// with the next phy, and says it is incomplete.
TEST_F(CSMIDiscovery, AFailedRequestSkipsOnlyItsDeviceOrPhy) {
    struct Case {
        const char* what;
        sim::FaultMatch match;
        sim::FaultAction action;
        std::vector<std::string> disks;
        std::vector<std::string> expanders;
    };
    sim::FaultAction checkCondition;
    checkCondition.kind = Kind::CheckCondition;
    checkCondition.sense = hardwareError(0x44);
    sim::FaultAction refused;
    refused.kind = Kind::ReturnCode;
    refused.error = 1;
    sim::FaultMatch inquiryOfDiskA;
    inquiryOfDiskA.target = "diskA";
    inquiryOfDiskA.command = "INQUIRY";
    sim::FaultMatch inquiryOfDiskB = inquiryOfDiskA;
    inquiryOfDiskB.target = "diskB";
    sim::FaultMatch discoverOfPhy3;  // exp0's phy to exp1: the fourth DISCOVER
    discoverOfPhy3.command = "SMP DISCOVER";
    discoverOfPhy3.nth = 4;
    sim::FaultMatch reportGeneralOfExp1;
    reportGeneralOfExp1.target = "exp1";
    reportGeneralOfExp1.command = "SMP REPORT GENERAL";
    const Case cases[] = {
        {"a CHECK CONDITION", inquiryOfDiskA, checkCondition, {kDisks[1], kDisks[2]}, kExpanders},
        {"a refused INQUIRY", inquiryOfDiskB, refused, {kDisks[0], kDisks[2]}, kExpanders},
        {"a refused DISCOVER", discoverOfPhy3, refused, {kDisks[0], kDisks[1]}, {kExpanders[0]}},
        {"a failed REPORT GENERAL", reportGeneralOfExp1, systemError(ERROR_IO_DEVICE), {kDisks[0], kDisks[1]},
         kExpanders},
    };
    for (const Case& c : cases) {
        plat::test::faults().clear();
        inject(c.match, c.action);
        DevicesByKind devices;
        EXPECT_FALSE(DiscoverCSMIPhysicalDevices(adapter(), devices).complete) << c.what;
        EXPECT_EQ(listOf(devices, 0), c.disks) << c.what;
        EXPECT_EQ(listOf(devices, 5), c.expanders) << c.what;
        EXPECT_EQ(listOf(devices, 6), kSeps) << c.what;
    }
}

// A reply answered short (less than the reply itself announces, or than the
// fields the walk reads) leaves the walk incomplete, and no address is taken
// from bytes it did not move: phy information is read for the entries it
// moved whole, a DISCOVER response cut short leaves its phy out as when the
// DISCOVER fails, a REPORT GENERAL without its phy count walks no phy, an
// INQUIRY that moved no data classifies nothing. A standard INQUIRY moving
// its 36 bytes of the 116 asked for is whole (the walk above), and so is
// phy information short of its 2080 bytes but not of the 5 entries it counts.
TEST_F(CSMIDiscovery, AShortAnswerNamesNoDeviceByBytesItDidNotMove) {
    struct Case {
        const char* what;
        sim::FaultMatch match;
        uint32_t shortBy;
        std::vector<std::string> disks;
        std::vector<std::string> expanders;
        std::vector<std::string> seps;
        bool complete;
    };
    sim::FaultMatch phyInformation;
    phyInformation.command = "CSMI GET PHY INFO";
    sim::FaultMatch inquiryOfDiskA;
    inquiryOfDiskA.target = "diskA";
    inquiryOfDiskA.command = "INQUIRY";
    sim::FaultMatch inquiryOfSep0 = inquiryOfDiskA;
    inquiryOfSep0.target = "sep0";
    sim::FaultMatch reportGeneralOfExp1;
    reportGeneralOfExp1.target = "exp1";
    reportGeneralOfExp1.command = "SMP REPORT GENERAL";
    sim::FaultMatch discoverOfPhy3;  // exp0's phy to exp1: the fourth DISCOVER
    discoverOfPhy3.command = "SMP DISCOVER";
    discoverOfPhy3.nth = 4;
    // Without exp0's phy to exp1: neither exp1 nor diskC.
    const std::vector<std::string> disksBeforeExp1 = {kDisks[0], kDisks[1]};
    const std::vector<std::string> expandersBeforeExp1 = {kExpanders[0]};
    const Case cases[] = {
        {"phy information one byte short", phyInformation, 1, kDisks, kExpanders, kSeps, true},
        {"phy information three bytes short", phyInformation, 3, kDisks, kExpanders, kSeps, true},
        // 2080 bytes less 1984: the header, the count and phy 0's entry.
        {"phy information holding phy 0 alone", phyInformation, 1984, {kDisks[0]}, {}, {}, false},
        // 148 bytes: phy 1's entry ends inside exp0's address.
        {"phy information cut inside an attached address", phyInformation, 2080 - 148, {kDisks[0]}, {}, {},
         false},
        {"phy information of the header only", phyInformation, 2080 - 28, {}, {}, {}, false},
        {"an INQUIRY short of its revision", inquiryOfDiskA, 4, kDisks, kExpanders, kSeps, false},
        {"an INQUIRY that moved nothing", inquiryOfSep0, 36, kDisks, kExpanders, {}, false},
        // 72 bytes less 64: the phy count at byte 9 is not there.
        {"a REPORT GENERAL short of its phy count", reportGeneralOfExp1, 64, disksBeforeExp1, kExpanders, kSeps,
         false},
        // DISCOVER's response is 108 bytes; the attached address is at 24 to 31.
        {"a DISCOVER one byte short", discoverOfPhy3, 1, disksBeforeExp1, expandersBeforeExp1, kSeps, false},
        {"a DISCOVER three bytes short", discoverOfPhy3, 3, disksBeforeExp1, expandersBeforeExp1, kSeps, false},
        {"a DISCOVER short of its own length only", discoverOfPhy3, 8, disksBeforeExp1, expandersBeforeExp1,
         kSeps, false},
        {"a DISCOVER cut inside the attached address", discoverOfPhy3, 108 - 28, disksBeforeExp1,
         expandersBeforeExp1, kSeps, false},
        {"a DISCOVER short of the attached address", discoverOfPhy3, 100, disksBeforeExp1, expandersBeforeExp1,
         kSeps, false},
        {"a DISCOVER of the header only", discoverOfPhy3, 108 - 4, disksBeforeExp1, expandersBeforeExp1, kSeps,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        plat::test::faults().clear();
        plat::test::requestLog().clear();
        sim::FaultAction cut;
        cut.kind = Kind::ShortAnswer;
        cut.bytes = c.shortBy;
        inject(c.match, cut);
        DevicesByKind devices;
        EXPECT_EQ(DiscoverCSMIPhysicalDevices(adapter(), devices).complete, c.complete);
        EXPECT_EQ(listOf(devices, 0), c.disks);
        EXPECT_EQ(listOf(devices, 5), c.expanders);
        EXPECT_EQ(listOf(devices, 6), c.seps);
        bool acted = false;
        for (const sim::RequestRecord& r : requests()) {
            acted = acted || (r.command == c.match.command && !r.fault.empty());
        }
        EXPECT_TRUE(acted) << "the cut acted";
    }
}

// A driver that reports fewer response bytes than the REPORT GENERAL frame
// it copies: the phy count past the bytes it counts was not moved, so no phy
// of that expander is walked, though the frame holds the count.
TEST(CSMIDiscoveryBounds, AReportGeneralCountedShortOfItsPhyCountWalksNoPhy) {
    std::string text = storage();
    const std::string fanout = R"("fanout": true,)";
    text.replace(text.find(fanout), fanout.size(), fanout + R"( "rawReplies": {"reportGeneralBytes": 9},)");
    storagetest::DescribedMachine machine{text};
    ASSERT_TRUE(machine.loaded()) << machine.error();
    plat::test::requestLog().clear();
    DevicesByKind devices;
    EXPECT_FALSE(DiscoverCSMIPhysicalDevices(adapter(), devices).complete);
    EXPECT_EQ(listOf(devices, 0), (std::vector<std::string>{kDisks[0], kDisks[1]}));
    EXPECT_EQ(listOf(devices, 5), kExpanders);
    size_t reportsOfExp1 = 0;
    size_t discoversOfExp1 = 0;
    for (const sim::RequestRecord& r : requests()) {
        reportsOfExp1 += r.command == "SMP REPORT GENERAL" && r.target == "hba0/500605B0000001FF" ? 1 : 0;
        discoversOfExp1 += r.command == "SMP DISCOVER" && r.target == "hba0/500605B0000001FF" ? 1 : 0;
    }
    EXPECT_EQ(reportsOfExp1, 1u);
    EXPECT_EQ(discoversOfExp1, 0u);
}

// A driver claiming more phys than its 2080-byte reply holds is read for the 32 it holds.
TEST(CSMIDiscoveryBounds, APhyCountAboveThirtyTwoReadsThirtyTwo) {
    for (const char* claimed : {"40", "255"}) {
        storagetest::DescribedMachine machine{storage(std::string(R"(, "claimedPhyCount": )") + claimed)};
        ASSERT_TRUE(machine.loaded()) << machine.error();
        debugMessages(0x08);
        DevicesByKind devices;
        EXPECT_EQ(DiscoverCSMIPhysicalDevices(adapter(), devices).found, 6) << claimed;
        const auto lines = debugMessages(0x08);
        ASSERT_GE(lines.size(), 3u);
        EXPECT_EQ(lines[1], "CSMI GetPhysInfo returns 32 phys") << claimed;
        EXPECT_EQ(lines[lines.size() - 2], "Phy 31: Unknown or not connected.") << claimed;
    }
}

} // namespace
