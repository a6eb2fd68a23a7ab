// The devices behind a RAID controller from its report-LUNs replies, and the
// addresses made without asking it: logical drives by number and the
// placeholder of a device without a path.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "example_machine.h"
#include "platform/win32.h"
#include "sim/adapter_drivers.h"
#include "sim/ciss_controller.h"
#include "sim/sat_disk.h"
#include "sim/spc_device.h"
#include "transport_fixture.h"
#include "velk/operations/identity/ControllerIdentityTable.h"
#include "velk/system/ControllerDeviceDiscovery.h"
#include "velk/system/IPLTable.h"

namespace {

using namespace systemtest;
using namespace Core::SysMod;
using DevicesByKind = Common::map<unsigned short, Common::list<std::string>>;

// Node path the simulated adapter is registered under in makeController; controller() puts the
// same text in its node path field, so discovery reaches that adapter.
const std::string kNode = "\\\\.\\Scsi1:";
// Copied by behind() into every expected address of a device behind the controller.
const std::string kBaseId = "PCI\\VEN_E0A1&DEV_0C10\\3&0";
// The controller's own protocol address, which every device found behind it is expected to carry
// as its parent protocol address.
const std::string kControllerAddress = "CISS:0000000000000000";

// Address text of the controller itself. The default subsystem matches the adapter's subsystem ids
// {0xE0B1, 0x0101}; tests pass other text to take the reversed-identifier path or a non-array
// kind.
std::string controller(const std::string& subsystem = "E0B10101", const std::string& kind = "ARRAY_CONTROLLER") {
    return address({{FieldPciIds, "E0A10C10"},
                    {FieldPciSubsystemIds, subsystem},
                    {FieldBaseId, kBaseId},
                    {FieldNodePath, kNode},
                    {FieldStatus, "OK"},
                    {FieldProtocol, "0"},
                    {FieldProtocolAddress, kControllerAddress},
                    {FieldKind, kind}});
}

// An address of a device behind the controller with the given fields besides
// the copied base id and node path.
std::string behind(std::map<DeviceAddressField, std::string> fields) {
    // The map is taken by value, so the caller's braced list is not changed, and any base id or
    // node path the caller gave is overwritten.
    fields[FieldBaseId] = kBaseId;
    fields[FieldNodePath] = kNode;
    return address(fields);
}

// Uses find rather than operator[], so asking for a kind with no list gives an empty vector and
// does not add a key; the tests that check devices.size() rely on that.
std::vector<std::string> listOf(const DevicesByKind& devices, unsigned short kind) {
    std::vector<std::string> out;
    const auto it = devices.find(kind);
    if (it != devices.end()) {
        for (const std::string& text : it->second) {
            out.push_back(text);
        }
    }
    return out;
}

// Turns a Common::list into a std::vector so EXPECT_EQ can compare it with a braced list and print
// both on failure.
std::vector<std::string> listOf(const Common::list<std::string>& list) {
    return std::vector<std::string>(list.begin(), list.end());
}

// A plain SCSI unit of the given peripheral type; the name serves as both product and serial, and
// the NAA defaults to 0.
std::shared_ptr<sim::SpcDevice> unit(const char* name, uint8_t type, uint64_t naa = 0) {
    return std::make_shared<sim::SpcDevice>(name, type, sim::scsi::Identity{"SIMVEND", name, "1.00", name, naa});
}

// Every disk made here carries the same NAA identifier; the tests tell disks apart by their CISS
// address, not by that identifier.
std::shared_ptr<sim::ScsiDisk> disk(const char* name) {
    sim::ScsiDiskSettings s;
    s.identity = {"SIMVEND", name, "A100", name, 0x5000C50000000001ull};
    return std::make_shared<sim::ScsiDisk>(name, s);
}

// Identifier of local logical drive 0, expected in hex in the unique id field exactly as given.
const std::array<uint8_t, 16> kLocalId = {0x60, 0x05, 0x08, 0xB1, 0x00, 0x1C, 0x4D, 0x2A,
                                          0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08};
// Identifier of external logical drive 1. Each group of four bytes counts up, so a reversal within
// a group shows plainly: 11121314 reads back as 14131211.
const std::array<uint8_t, 16> kExternalId = {0x11, 0x12, 0x13, 0x14, 0x21, 0x22, 0x23, 0x24,
                                             0x31, 0x32, 0x33, 0x34, 0x41, 0x42, 0x43, 0x44};

class ControllerDiscovery : public ::testing::Test {
protected:
    // Each test starts from a fresh machine holding the default controller; a test that needs
    // other settings calls makeController again.
    void SetUp() override {
        plat::test::resetMachine();
        makeController({});
    }
    // Leaves no simulated machine behind for the tests that follow.
    void TearDown() override { plat::test::resetMachine(); }

    // A controller with every kind of physical device and two logical drives.
    void makeController(sim::CissControllerSettings settings) {
        // Starts from an empty machine each time, so makeController can be called again with other
        // settings.
        plat::test::resetMachine();
        auto storage = sim::storage();
        auto adapter = storage->addAdapter("ctrl0", {0xE0A1, 0x0C10, 0xE0B1, 0x0101}, "xqcisss3");
        auto ciss = std::make_shared<sim::CissController>("ctrl0", settings);
        using Type = sim::CissDeviceType;
        // Devices 5 and 261 share address byte 6 (05) and differ in byte 7 (01 and 02). The
        // expected numbers follow (byte 7 - 1) * 256 + byte 6: for example, (2 - 1) * 256 + 5 =
        // 261.
        ciss->addPhysical(5, Type::SasDrive, disk("bay5"));
        ciss->addPhysical(261, Type::SataDrive, disk("bay261"));
        // Added as a SAS drive, but the tape option makes it expected under kind code 1 as
        // TAPE_DRIVE.
        ciss->addPhysical(7, Type::SasDrive, unit("tape7", sim::scsi::kSequentialAccess), {.tape = true});
        ciss->addPhysical(8, Type::Expander, unit("expander8", sim::scsi::kEnclosureServices));
        ciss->addPhysical(9, Type::EnclosureProcessor, unit("sep9", sim::scsi::kEnclosureServices));
        ciss->addPhysical(10, Type::ExternalController, unit("array10", sim::scsi::kStorageArrayController));
        // A raw type value of 4; it is expected under kind code 4 as UNKNOWN.
        ciss->addPhysical(11, static_cast<Type>(4), unit("other11", sim::scsi::kUnknownDeviceType));
        // Unit 1 of bay 12: the report lists it, but it is expected nowhere in the results, so 9
        // entries give 8 devices.
        ciss->addPhysical(12, Type::SasDrive, disk("bay12unit1"), {.unit = 1});
        // A number past one byte; it reads back as address 0300, number 65283, as the expectation
        // below traces.
        ciss->addPhysical(16131, Type::SasDrive, disk("bay16131"));
        ciss->addLogical(0, kLocalId, disk("volume0"));
        // The last argument marks the drive external, so it goes to the external list rather than
        // to the numbered map.
        ciss->addLogical(1, kExternalId, disk("external1"), true);
        sim::attachDriver(adapter, ciss);
        storage->addObject(kNode, adapter);
    }

    // The report's nth request from now on (each one for 0) meets the
    // action, and no other fault is left; the request log starts empty.
    static void faultReport(const char* report, unsigned nth, const sim::FaultAction& action) {
        // Clearing both means only this one fault is active and requests() counts only the
        // discovery that follows.
        plat::test::faults().clear();
        plat::test::requestLog().clear();
        sim::FaultMatch match;
        match.command = report;
        // Which request of the report meets the fault: 1 is the header, 2 is the list, and 0 is
        // every one.
        match.nth = nth;
        inject(match, action);
    }
};

TEST_F(ControllerDiscovery, EveryPhysicalKindIsFiledUnderItsCode) {
    DevicesByKind devices;
    // The left-over key must be gone afterwards, since the size check below counts exactly six
    // kinds.
    devices[42].push_back("left over");
    // Eight devices found out of nine entries, because the unit-1 entry is dropped.
    const DiscoveryCount found = DiscoverCISSPhysicalDevices(controller(), devices);
    EXPECT_EQ(found.found, 8);
    EXPECT_TRUE(found.complete);

    auto physical = [](const char* cissAddress, const char* number, const char* kind) {
        return behind({{FieldDeviceNumber, number},
                       {FieldProtocol, "0"},
                       {FieldProtocolAddress, cissAddress},
                       {FieldKind, kind},
                       {FieldParentProtocolAddress, kControllerAddress}});
    };
    EXPECT_EQ(listOf(devices, 0), (std::vector<std::string>{
                                      physical("CISS:0000000000000501", "5", "PHYSICAL_DRIVE"),
                                      physical("CISS:0000000000000502", "261", "PHYSICAL_DRIVE"),
                                      // Byte 7 of 0: (0 - 1) * 256 + 3 in 16 bits.
                                      physical("CISS:0000000000000300", "65283", "PHYSICAL_DRIVE"),
                                  }));
    EXPECT_EQ(listOf(devices, 1),
              (std::vector<std::string>{physical("CISS:0000000000000701", "7", "TAPE_DRIVE")}));
    EXPECT_EQ(listOf(devices, 5), (std::vector<std::string>{physical("CISS:0000000000000801", "8", "EXPANDER")}));
    EXPECT_EQ(listOf(devices, 6), (std::vector<std::string>{physical("CISS:0000000000000901", "9", "SEP")}));
    // An external array controller is numbered by address byte 0.
    EXPECT_EQ(listOf(devices, 7), (std::vector<std::string>{
                                      physical("CISS:0A00000000000A01", "10", "EXTERNAL_ARRAY_CONTROLLER")}));
    EXPECT_EQ(listOf(devices, 4), (std::vector<std::string>{physical("CISS:0000000000000B01", "11", "UNKNOWN")}));
    EXPECT_EQ(devices.size(), 6u) << "the unit with address byte 3 set and the left-over list are gone";

    // The header first, then the whole list, both in the 24-byte-entry format.
    const auto log = requests();
    ASSERT_EQ(log.size(), 2u);
    // Nine entries of 24 bytes make 216; with the 8-byte header the list request asks for 224,
    // which fits in CDB byte 9.
    const uint32_t listLength = 9 * 24;
    EXPECT_EQ(log[0].cdb, (std::vector<uint8_t>{0xC3, 0x02, 0, 0, 0, 0, 0, 0, 0, 8, 0, 0}));
    EXPECT_EQ(log[1].cdb, (std::vector<uint8_t>{0xC3, 0x02, 0, 0, 0, 0, 0, 0, 0, uint8_t(listLength + 8), 0, 0}));
    EXPECT_EQ(log[1].transferLength, listLength + 8);
}

TEST_F(ControllerDiscovery, TheListLengthCountsWholeEntriesWithinItsBound) {
    struct Case {
        uint32_t claimed;
        int found;
        size_t requests;
        bool complete;  // a list past the bound is not believed
        // The logical report holds 48 bytes of list: asked for the 50 it
        // claims, it moves less (a data underrun).
        bool logicalComplete;
    };
    // 65536 entries of 24 bytes is 1572864 bytes; one entry beyond that is refused without a list
    // request.
    const uint32_t bound = 24u * 65536u;
    // Claimed 50 gives two whole entries and drops the 2-byte tail. Claimed 23 holds no whole
    // entry, so no list is asked for and the physical report is still complete.
    for (const Case c : {Case{48, 2, 2, true, true}, Case{50, 2, 2, true, false}, Case{23, 0, 1, true, true},
                         Case{bound + 24, 0, 1, false, false}, Case{0xFFFFFFFF, 0, 1, false, false}}) {
        sim::CissControllerSettings settings;
        settings.claimedListLength = c.claimed;
        makeController(settings);
        DevicesByKind devices;
        const DiscoveryCount physical = DiscoverCISSPhysicalDevices(controller(), devices);
        EXPECT_EQ(physical.found, c.found) << c.claimed;
        EXPECT_EQ(physical.complete, c.complete) << c.claimed;
        EXPECT_EQ(requests().size(), c.requests) << c.claimed;
        Common::list<std::string> external;
        Common::map<unsigned short, std::string> logical;
        const DiscoveryCount entries = DiscoverCISSLogicalDevices(controller(), external, logical);
        EXPECT_EQ(entries.found, c.found) << c.claimed;
        EXPECT_EQ(entries.complete, c.logicalComplete) << c.claimed;
        // Every entry counted lands in one of the two containers, local or external.
        EXPECT_EQ(logical.size() + external.size(), static_cast<size_t>(c.found)) << c.claimed;
    }
}

// A report request that fails, or that the controller ends in CHECK
// CONDITION (a unit attention after a reset), finds nothing, and says so.
TEST_F(ControllerDiscovery, AFailedOrRefusedReportFindsNothing) {
    // The fault either fails the request at the system level or completes it with a unit
    // attention, on the header (1) or on the list (2).
    const struct {
        const char* what;
        unsigned nth;
        sim::FaultAction action;
    } cases[] = {
        {"the list failing", 2, systemError(ERROR_IO_DEVICE)},
        {"a unit attention on the header", 1, unitAttention()},
        {"a unit attention on the list", 2, unitAttention()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case is run against both reports; faultReport clears the previous loop's fault
        // first.
        for (const bool physical : {true, false}) {
            const char* report = physical ? "REPORT PHYSICAL LUNS" : "REPORT LOGICAL LUNS";
            faultReport(report, c.nth, c.action);
            DevicesByKind devices;
            // Left-over entries in both containers must be cleared even when the report fails.
            devices[0].push_back("left over");
            Common::list<std::string> external;
            external.push_back("left over");
            Common::map<unsigned short, std::string> logical;
            const DiscoveryCount found = physical ? DiscoverCISSPhysicalDevices(controller(), devices)
                                                  : DiscoverCISSLogicalDevices(controller(), external, logical);
            EXPECT_EQ(found.found, 0) << report;
            EXPECT_FALSE(found.complete) << report;
            EXPECT_EQ(physical ? devices.size() : external.size() + logical.size(), 0u) << report;
        }
    }
}

// A report answered short (a data underrun, command status 2, with the
// residual count of the bytes not moved) is read as far as it came and says
// it is incomplete: a header that moved nothing gives no list, one short of
// its flags still gives the list's length, and of a list only the entries
// the controller moved whole are read; one cut anywhere inside (in its
// reserved bytes, its device type, its identifier, its address) is left out
// with every entry after it. A list the controller could not carry (command
// status 4) moved nothing.
TEST_F(ControllerDiscovery, AReportAnsweredShortIsReadAsFarAsItCameAndSaysSo) {
    // Physical devices as "kind code, kind, address"; logical ones as
    // "number or external = address identifier".
    const std::vector<std::string> physicalWhole = {"0 PHYSICAL_DRIVE CISS:0000000000000501",
                                                    "0 PHYSICAL_DRIVE CISS:0000000000000502",
                                                    "0 PHYSICAL_DRIVE CISS:0000000000000300",
                                                    "1 TAPE_DRIVE CISS:0000000000000701",
                                                    "4 UNKNOWN CISS:0000000000000B01",
                                                    "5 EXPANDER CISS:0000000000000801",
                                                    "6 SEP CISS:0000000000000901",
                                                    "7 EXTERNAL_ARRAY_CONTROLLER CISS:0A00000000000A01"};
    // Logical entries are written as "number=address identifier", or "external=" for the external
    // drive.
    const std::vector<std::string> logicalWhole = {
        "0=CISS:0000004000000000 600508B1001C4D2A0102030405060708",
        "external=CISS:0100004001000000 11121314212223243132333441424344"};
    // The last entry of each report: the device numbered 16131, logical drive
    // 1; the physical one before it: the device numbered 261.
    std::vector<std::string> physicalButLast = physicalWhole;
    // The vector follows kind-code order, so the report's last physical entry, device 16131 at
    // 0300, sits at index 2 and device 261 at index 1.
    physicalButLast.erase(physicalButLast.begin() + 2);
    std::vector<std::string> physicalButTwo = physicalButLast;
    physicalButTwo.erase(physicalButTwo.begin() + 1);
    const std::vector<std::string> logicalButLast = {logicalWhole[0]};
    // Completion with command status 4 instead of a short answer; the expectations show that
    // nothing of the list is read.
    sim::FaultAction notCarried;
    notCarried.kind = sim::FaultAction::Kind::CommandStatus;
    notCarried.error = 4;
    const struct {
        const char* what;
        unsigned nth;
        sim::FaultAction action;
        size_t requests;
        std::vector<std::string> physical;
        std::vector<std::string> logical;
    } cases[] = {
        {"a header that moved nothing", 1, shortAnswer(8), 1, {}, {}},
        {"a header short of its flags", 1, shortAnswer(4), 2, physicalWhole, logicalWhole},
        {"a list short of its last entry", 2, shortAnswer(24), 2, physicalButLast, logicalButLast},
        {"a list short of its last entry's last byte", 2, shortAnswer(1), 2, physicalButLast, logicalButLast},
        // Physical: the device type and flags not moved; logical: the
        // identifier's last 10 or 13 bytes.
        {"a list cut 10 bytes into its last entry", 2, shortAnswer(10), 2, physicalButLast, logicalButLast},
        {"a list cut 13 bytes into its last entry", 2, shortAnswer(13), 2, physicalButLast, logicalButLast},
        // Four bytes of the last address moved: the external device's byte 4 not.
        {"a list cut after its last entry's fourth byte", 2, shortAnswer(20), 2, physicalButLast, logicalButLast},
        // The last entry not moved at all; logical drive 0's identifier cut
        // after 10 bytes.
        {"a list cut into the entry before its last", 2, shortAnswer(30), 2, physicalButTwo, {}},
        {"a list the controller could not carry", 2, notCarried, 2, {}, {}},
    };
    // Short answers leave a residual of n bytes not moved. On the header, 8 moves nothing and 4
    // moves only the list length. Cutting 30 from the list removes the last 24-byte entry and the
    // last 6 bytes of the one before, so logical drive 0 keeps only 10 of its 16 identifier bytes
    // and is dropped.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (const bool physical : {true, false}) {
            const char* report = physical ? "REPORT PHYSICAL LUNS" : "REPORT LOGICAL LUNS";
            faultReport(report, c.nth, c.action);
            std::vector<std::string> read;
            DiscoveryCount found;
            DeviceAddress fields;
            if (physical) {
                DevicesByKind devices;
                found = DiscoverCISSPhysicalDevices(controller(), devices);
                for (const auto& kind : devices) {
                    for (const std::string& text : kind.second) {
                        ParseDeviceAddress(text, fields);
                        // Rebuilds the "kind code, kind, address" form used in physicalWhole from
                        // each parsed address.
                        read.push_back(std::to_string(kind.first) + " " + fields[FieldKind] + " " +
                                       fields[FieldProtocolAddress]);
                    }
                }
                // The count returned must match the entries actually filed, not the entries the
                // report claimed.
                EXPECT_EQ(found.found, static_cast<int>(read.size())) << report;
            } else {
                Common::list<std::string> external;
                Common::map<unsigned short, std::string> logical;
                found = DiscoverCISSLogicalDevices(controller(), external, logical);
                for (const auto& drive : logical) {
                    ParseDeviceAddress(drive.second, fields);
                    read.push_back(std::to_string(drive.first) + "=" + fields[FieldProtocolAddress] + " " +
                                   fields[FieldUniqueId]);
                }
                for (const std::string& text : external) {
                    ParseDeviceAddress(text, fields);
                    read.push_back("external=" + fields[FieldProtocolAddress] + " " + fields[FieldUniqueId]);
                }
                EXPECT_EQ(found.found, static_cast<int>(read.size())) << report;
            }
            // Every case here moved less than asked, so no report may call itself complete.
            EXPECT_FALSE(found.complete) << report;
            EXPECT_EQ(read, physical ? c.physical : c.logical) << report;
            EXPECT_EQ(requests().size(), c.requests) << report;
        }
    }
}

// A header that moved only the first three bytes of its list length gives
// no list: its last byte is not read as a zero (the length 264 is no 256).
TEST_F(ControllerDiscovery, AHeaderShortOfItsListLengthGivesNoList) {
    sim::CissControllerSettings settings;
    // 264 is 0x108, so the length's fourth byte is 0x08; read as zero it would give 0x100, or 256,
    // which holds ten whole entries.
    settings.claimedListLength = 264;
    makeController(settings);
    for (const bool physical : {true, false}) {
        const char* report = physical ? "REPORT PHYSICAL LUNS" : "REPORT LOGICAL LUNS";
        // Every request of the report (nth 0) moves only the first three bytes of the 8-byte
        // header.
        faultReport(report, 0, shortAnswer(5));
        DevicesByKind devices;
        Common::list<std::string> external;
        Common::map<unsigned short, std::string> logical;
        const DiscoveryCount found = physical ? DiscoverCISSPhysicalDevices(controller(), devices)
                                              : DiscoverCISSLogicalDevices(controller(), external, logical);
        EXPECT_EQ(found.found, 0) << report;
        EXPECT_FALSE(found.complete) << report;
        // One request means the list was never asked for.
        EXPECT_EQ(requests().size(), 1u) << report;
    }
}

TEST_F(ControllerDiscovery, LocalLogicalDevicesGoToTheMapAndExternalOnesToTheList) {
    struct Case {
        const char* subsystem;
        const char* externalId;
    };
    // With the default subsystem the external identifier reads as given; with the listed subsystem
    // each group of four bytes is reversed.
    for (const Case c : {Case{"E0B10101", "11121314212223243132333441424344"},
                         // The products that report the identifier reversed in each group of four.
                         Case{Operations::ReversedIdentifierSubsystem, "14131211242322213433323144434241"}}) {
        plat::test::requestLog().clear();
        Common::list<std::string> external;
        external.push_back("left over");
        Common::map<unsigned short, std::string> logical;
        // Two entries are found; the left-over external entry must not survive.
        EXPECT_EQ(DiscoverCISSLogicalDevices(controller(c.subsystem), external, logical).found, 2);
        auto logicalAddress = [](const char* cissAddress, const char* number, const char* id, const char* kind) {
            return behind({{FieldProtocol, "0"},
                           {FieldProtocolAddress, cissAddress},
                           {FieldParentProtocolAddress, kControllerAddress},
                           {FieldDeviceNumber, number},
                           {FieldUniqueId, id},
                           {FieldKind, kind}});
        };
        ASSERT_EQ(logical.size(), 1u);
        EXPECT_EQ(logical.begin()->first, 0);
        // A local drive's identifier is never reversed.
        EXPECT_EQ(logical.begin()->second, logicalAddress("CISS:0000004000000000", "0",
                                                          "600508B1001C4D2A0102030405060708", "LOCAL_LOGICAL_DEVICE"))
            << c.subsystem;
        EXPECT_EQ(listOf(external), (std::vector<std::string>{logicalAddress("CISS:0100004001000000", "1",
                                                                             c.externalId,
                                                                             "EXTERNAL_LOGICAL_DEVICE")}))
            << c.subsystem;
        const auto log = requests();
        ASSERT_EQ(log.size(), 2u);
        // The logical report uses opcode 0xC2 with 0x01 in byte 1, and the header is again asked
        // with an allocation length of 8.
        EXPECT_EQ(log[0].cdb, (std::vector<uint8_t>{0xC2, 0x01, 0, 0, 0, 0, 0, 0, 0, 8, 0, 0}));
        // Two 24-byte entries plus the 8-byte header make 56.
        EXPECT_EQ(log[1].transferLength, 2u * 24 + 8);
    }
}

// A report in any order files its drives by number; a number the report
// gives twice keeps the address of its last entry.
TEST_F(ControllerDiscovery, ALogicalReportIsFiledByNumberTheLastEntryOfANumberWinning) {
    // Drive 3 appears twice with tags A2 last, so A2 must win; tags go to entry byte 2 and show up
    // as the third address byte.
    const std::vector<std::array<uint8_t, 2>> numberAndTag = {{3, 0xA1}, {1, 0xB1}, {3, 0xA2}, {2, 0xC1}};
    std::vector<uint8_t> report(8, 0);
    // Header bytes 0 to 3 hold the list length, big-endian; 4 entries make 96, which fits in byte
    // 3.
    report[3] = static_cast<uint8_t>(24 * numberAndTag.size());
    // Header byte 4 is the flags byte that follows the 4-byte length.
    report[4] = 0x01;
    for (const auto& [number, tag] : numberAndTag) {
        std::vector<uint8_t> entry(24, 0);
        entry[0] = number;
        entry[2] = tag;
        report.insert(report.end(), entry.begin(), entry.end());
    }
    sim::CissControllerSettings settings;
    settings.rawReports.logical = report;
    makeController(settings);
    Common::list<std::string> external;
    Common::map<unsigned short, std::string> logical;
    // All four entries are counted, the duplicate included, although the map keeps only three
    // keys.
    EXPECT_EQ(DiscoverCISSLogicalDevices(controller(), external, logical).found, 4);
    EXPECT_TRUE(external.begin() == external.end());
    std::vector<std::pair<unsigned short, std::string>> filed;
    for (const auto& entry : logical) {
        DeviceAddress fields;
        ParseDeviceAddress(entry.second, fields);
        filed.emplace_back(entry.first, fields[FieldProtocolAddress]);
    }
    EXPECT_EQ(filed, (std::vector<std::pair<unsigned short, std::string>>{
                         {1, "CISS:0100B10000000000"}, {2, "CISS:0200C10000000000"}, {3, "CISS:0300A20000000000"}}));
}

TEST_F(ControllerDiscovery, ALogicalDriveNumberGetsOneBMICAddress) {
    Common::map<unsigned short, std::string> logical;
    // Returns 1 when it adds the number and 0 when the number is already in the map, leaving a
    // single entry.
    EXPECT_EQ(MakeBMICLogicalDriveAddress(controller(), 3, logical), 1);
    EXPECT_EQ(MakeBMICLogicalDriveAddress(controller(), 3, logical), 0);
    ASSERT_EQ(logical.size(), 1u);
    EXPECT_EQ(logical.begin()->second, behind({{FieldProtocol, "0"},
                                               {FieldProtocolAddress, "BMIC:3"},
                                               {FieldParentProtocolAddress, kControllerAddress},
                                               {FieldKind, "LOCAL_LOGICAL_DRIVE"},
                                               {FieldDeviceNumber, "3"}}));
    EXPECT_TRUE(requests().empty()) << "made without asking the controller";
}

TEST_F(ControllerDiscovery, OnlyAnArrayControllerGetsAPlaceholder) {
    Common::list<std::string> addresses;
    // A controller whose kind is CSMI_HBA gets no placeholder, and the list stays empty.
    EXPECT_FALSE(MakeControllerDeviceAddress(controller("E0B10101", "CSMI_HBA"), 4, addresses));
    EXPECT_EQ(addresses.size(), 0u);
    EXPECT_TRUE(MakeControllerDeviceAddress(controller(), 4, addresses));
    ASSERT_EQ(addresses.size(), 1u);
    // The placeholder uses protocol 9 with the bare "CISS:" address, and keeps the device number
    // given.
    EXPECT_EQ(*addresses.begin(),
              behind({{FieldDeviceNumber, "4"}, {FieldProtocol, "9"}, {FieldProtocolAddress, "CISS:"}}));
    // GetDeviceNumber reads back the number stored in the placeholder.
    EXPECT_EQ(GetDeviceNumber(*addresses.begin()), 4);
}

TEST_F(ControllerDiscovery, AnArrayControllerIsAskedForItsReport) {
    DevicesByKind devices;
    // Same eight devices as DiscoverCISSPhysicalDevices, with the physical report asked first.
    EXPECT_EQ(DiscoverUnmaskedPhysicalDevices(controller(), devices).found, 8);
    ASSERT_FALSE(requests().empty());
    EXPECT_EQ(requests()[0].command, "REPORT PHYSICAL LUNS");
}

TEST(BootControllerTable, ThisPlatformKeepsNone) {
    EXPECT_FALSE(IPLTable::IsSupported());
    // With no table kept, no controller is a boot controller, whatever its number or ids.
    EXPECT_FALSE(IPLTable::IsBootController(0, 0));
    EXPECT_FALSE(IPLTable::IsBootController(4, 0x0C10E0A1));
}

// The sample machine: a SIS controller's devices through its virtual node by
// AACAPI pass-through (the physical report, and the logical one with its own
// opcode), and every kind of device behind the RAID controller and the host
// bus adapter.
class SampleMachineDiscovery : public ::testing::Test {
protected:
    void SetUp() override {
        // The log is cleared after loading, so requests() counts only the requests each test
        // makes.
        ASSERT_TRUE(plat::test::loadMachine(exampleMachinePath()));
        plat::test::requestLog().clear();
    }
    void TearDown() override { plat::test::resetMachine(); }

    // Address of the SIS controller: protocol 2 on node Scsi4, with its own SCSI address as
    // parent.
    static std::string sisController() {
        return address({{FieldBaseId, "SIS0"},
                        {FieldNodePath, "\\\\.\\Scsi4:"},
                        {FieldProtocol, "2"},
                        {FieldProtocolAddress, "SCSI:3:0:0"},
                        {FieldParentProtocolAddress, "SCSI:3:0:0"},
                        {FieldKind, "ARRAY_CONTROLLER"}});
    }
};

TEST_F(SampleMachineDiscovery, TheSISNodeReportsTheControllersDevices) {
    DevicesByKind devices;
    // The expander is numbered 6 by its address but filed under kind code 5.
    EXPECT_EQ(DiscoverUnmaskedPhysicalDevices(sisController(), devices).found, 2)
        << "the disk and the expander, listed as device 6";
    EXPECT_EQ(listOf(devices, 5), (std::vector<std::string>{address({{FieldBaseId, "SIS0"},
                                                                     {FieldNodePath, "\\\\.\\Scsi4:"},
                                                                     {FieldDeviceNumber, "6"},
                                                                     {FieldProtocol, "2"},
                                                                     {FieldProtocolAddress, "CISS:0000000000000601"},
                                                                     {FieldKind, "EXPANDER"},
                                                                     {FieldParentProtocolAddress, "SCSI:3:0:0"}})}));
    EXPECT_EQ(listOf(devices, 0), (std::vector<std::string>{address({{FieldBaseId, "SIS0"},
                                                                     {FieldNodePath, "\\\\.\\Scsi4:"},
                                                                     {FieldDeviceNumber, "5"},
                                                                     {FieldProtocol, "2"},
                                                                     {FieldProtocolAddress, "CISS:0000000000000501"},
                                                                     {FieldKind, "PHYSICAL_DRIVE"},
                                                                     {FieldParentProtocolAddress, "SCSI:3:0:0"}})}));
    const auto log = requests();
    ASSERT_EQ(log.size(), 2u);
    // Requests to this node go by the AACAPI transport, and the physical report still uses opcode
    // 0xC3.
    EXPECT_EQ(log[0].transport, "AACAPI");
    EXPECT_EQ(log[0].cdb[0], 0xC3);

    plat::test::requestLog().clear();
    Common::list<std::string> external;
    Common::map<unsigned short, std::string> logical;
    const DiscoveryCount none = Core::SysMod::DiscoverCISSLogicalDevices(sisController(), external, logical);
    EXPECT_EQ(none.found, 0);
    // An empty logical list is a complete report with nothing in it, not a failure.
    EXPECT_TRUE(none.complete);
    ASSERT_EQ(requests().size(), 1u) << "an empty list is not asked for again";
    // The SIS logical report uses opcode 0xC4 rather than the 0xC2 the CISS controller takes.
    EXPECT_EQ(requests()[0].cdb[0], 0xC4);
    EXPECT_EQ(requests()[0].scsiStatus, 0);
}

TEST_F(SampleMachineDiscovery, EveryKindIsFoundBehindTheRAIDControllerAndTheHostBusAdapter) {
    // Expected protocol addresses per kind code; only the filing is compared, so the count
    // returned is not checked here.
    struct Case {
        std::string adapter;
        std::map<unsigned short, std::vector<std::string>> protocolAddresses;
    };
    const Case cases[] = {
        {example::on("\\\\.\\Scsi1:", "0", kControllerAddress, "", "ARRAY_CONTROLLER"),
         {{0,
           {"CISS:0000000000000001", "CISS:0000000000000101", "CISS:0000000000000401", "CISS:0000000000000501",
            "CISS:0000000000000601", "CISS:0000000000000701", "CISS:0000000000000901", "CISS:0000000000000A01",
            "CISS:0000000000000B01"}},
          {1, {"CISS:0000000000000201"}},
          {5, {"CISS:0000000000000801"}},
          {6, {"CISS:0000000000000301"}}}},
        {example::on("\\\\.\\Scsi2:", "3", "", "", "CSMI_HBA"),
         {{0,
           {"CSMI:0:5000C500000000A1", "CSMI:1:5000C500000000B1", "CSMI:3:5000C500000000E1",
            "CSMI:4:5000C500000000E2"}},
          {5, {"CSMI:1:500605B0000000FF"}},
          {6, {"CSMI:1:500605B0000000FE"}}}},
    };
    for (const Case& c : cases) {
        DevicesByKind devices;
        // Its count is ignored; found below is rebuilt from the filed addresses alone.
        DiscoverUnmaskedPhysicalDevices(c.adapter, devices);
        std::map<unsigned short, std::vector<std::string>> found;
        for (const auto& kind : devices) {
            for (const std::string& text : kind.second) {
                DeviceAddress fields;
                ParseDeviceAddress(text, fields);
                found[kind.first].push_back(fields[FieldProtocolAddress]);
            }
        }
        EXPECT_EQ(found, c.protocolAddresses) << c.adapter;
    }
}

} // namespace
