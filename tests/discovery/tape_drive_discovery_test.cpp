// Tape drive discovery on ctrl0 of the sample machine with its drives
// replaced: which drives the special inquiry lets through, their place,
// paths and identity, the recovery mode, the drives in boxes and cages, and
// what a failing command leaves.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <string>
#include <vector>

#include "raid_machine.h"
#include "support/reply_cut.h"
#include "velk/commands/DriveMap.h"
#include "velk/core/AttributeValue.h"
#include "velk/operations/discover/DiscoverTapeDrive.h"
#include "velk/schema/ArrayController.h"
#include "velk/schema/DriveCage.h"
#include "velk/schema/TapeDrive.h"

namespace {

using namespace raidtest;
using nlohmann::json;

// Feature page 5/1 byte 0: bit 0 multiple paths, bit 3 long connector
// names; identify word 184 bit 17 multiple paths too.
std::vector<std::pair<std::string, std::string>> PathFlags(bool longNames)
{
    const json pages = json::array({{{"page", 1}, {"subpage", 1}, {"data", "04"}},
                                    {{"page", 5}, {"subpage", 1}, {"data", longNames ? "09" : "01"}}});
    return {{"featurePages", pages.dump()}, {"flags", json{{"featureWord184", 1u << 17}}.dump()}};
}

json TapeIdentity(const std::string& vendor, unsigned number)
{
    return {{"vendor", vendor},
            {"product", "SIMTAPE LTO"},
            {"revision", "T100"},
            {"serial", "RAIDTAPE" + std::to_string(number)},
            {"naa", "5000C50000AB" + Hex(number, 4)}};
}

// A tape drive of ctrl0 with its identity's vendor and further fields.
std::string TapeDrive(unsigned number, const json& more = json::object(), const std::string& vendor = "SIMVEND")
{
    json tape = {{"name", "ctrl0tape" + std::to_string(number)},
                 {"number", number},
                 {"kind", "tape"},
                 {"identity", TapeIdentity(vendor, number)}};
    tape.update(more);
    return tape.dump();
}

// Fails the controller's command of that name about one drive, named by its
// own target name.
void FailDrive(const std::string& drive, const std::string& command)
{
    sim::Fault fault;
    fault.match.target = drive;
    fault.match.command = command;
    fault.action.kind = sim::FaultAction::Kind::SystemError;
    fault.action.error = 31;
    plat::test::faults().add(fault);
}

json Path(unsigned number, const std::string& connector, unsigned box, bool failed = false)
{
    return {{"number", number}, {"connector", connector}, {"box", box}, {"longName", "Port " + connector},
            {"failed", failed}};
}

class TapeDriveDiscovery : public RaidMachine {
protected:
    // ctrl0 with these tape drives and further ciss keys, in no box unless
    // the keys describe boxes.
    void Load(const std::vector<std::string>& tapes, std::vector<std::pair<std::string, std::string>> keys = {})
    {
        keys.insert(keys.begin(), {"boxes", "[]"});
        RaidMachine::Load(tapes, {}, keys);
    }

    std::vector<DevicePtr> Tapes(const DevicePtr& parent) { return Children(parent, ATTR_VALUE_TYPE_TAPE_DRIVE); }

    // The device numbers of the tapes under the device.
    std::vector<unsigned> Numbers(const DevicePtr& parent)
    {
        std::vector<unsigned> numbers;
        for (const DevicePtr& tape : Tapes(parent)) {
            numbers.push_back(dynamic_cast<const Schema::TapeDrive&>(*tape).GetDeviceNumber());
        }
        return numbers;
    }

    DevicePtr Tape(unsigned number)
    {
        for (const DevicePtr& tape : Tapes(Controller())) {
            if (dynamic_cast<const Schema::TapeDrive&>(*tape).GetDeviceNumber() == number) {
                return tape;
            }
        }
        return DevicePtr();
    }

    static std::string Text(const DevicePtr& device, const char* name)
    {
        return device->HasAttribute(name) ? device->GetAttributeText(name) : "(absent)";
    }

    // Each path record of the drive as "port box bay status active".
    static std::vector<std::string> Paths(const DevicePtr& device)
    {
        std::vector<std::string> paths;
        if (!device->HasAttribute(ATTR_NAME_MULTI_DOMAIN_PATHS)) {
            return paths;
        }
        const auto& list =
            device->GetAttribute(ATTR_NAME_MULTI_DOMAIN_PATHS).GetAny().Get<Common::list<Core::AttributeValue>>();
        for (const Core::AttributeValue& value : list) {
            const auto& record = value.GetAny().Get<Common::map<std::string, Core::AttributeValue>>();
            std::string line;
            for (const char* name : {ATTR_NAME_PORT, ATTR_NAME_BOX, ATTR_NAME_BAY, ATTR_NAME_MULTI_DOMAIN_STATUS,
                                     ATTR_NAME_IS_PATH_ACTIVE}) {
                const auto found = record.find(name);
                line += (line.empty() ? "" : " ") + (found == record.end() ? "-" : found->second.ToString());
            }
            paths.push_back(line);
        }
        return paths;
    }

    // A drive cage under ctrl0 holding the drives of `map` (bus and cage
    // index bytes as given), visited by the discovery on its own.
    DevicePtr VisitCage(unsigned char bus, unsigned char cageIndex, const std::vector<uint16_t>& map,
                        Core::OperationReturn* result = nullptr)
    {
        auto& controller = dynamic_cast<Schema::ArrayController&>(*Controller());
        PhysicalDriveMap drives(controller);
        for (const uint16_t number : map) {
            drives.SetBit(number);
        }
        DevicePtr cage(new Schema::DriveCage(bus, cageIndex, "1I", drives));
        Core::DevicePublisher::PublishDevice(controller, cage);
        const Core::OperationReturn visited =
            Operations::DiscoverTapeDrive().DiscoverTapeDrives(*cage, dynamic_cast<Schema::DriveCage&>(*cage));
        if (result != nullptr) {
            *result = visited;
        }
        return cage;
    }
};

TEST_F(TapeDriveDiscovery, PublishesATapeWithItsPlacePathsAndIdentity)
{
    const json placement = {{"connector", "2E"},
                            {"box", 3},
                            {"bay", 4},
                            {"activePath", 1},
                            {"paths", json::array({Path(0, "2E", 3), Path(1, "3E", 5, true)})}};
    const json special = {{"recoveryMode", "disabled"},
                          {"makerIdentity", {{"vendor", "MAKER"}, {"product", "LTO DRIVE"}, {"revision", "M1"}}}};
    Load({TapeDrive(2, {{"placement", placement}, {"specialInquiry", special}}, "XQ")}, PathFlags(true));
    const DevicePtr tape = Tape(2);
    ASSERT_TRUE(tape);
    EXPECT_EQ(tape->GetUniqueId(), Controller()->GetUniqueId() + ",TD:2");
    const std::vector<std::pair<const char*, std::string>> expected = {
        {ATTR_NAME_PORT, "Port 3E"},  // the active path's long name
        {ATTR_NAME_BOX, "3"},
        {ATTR_NAME_BAY, "4"},
        {ATTR_NAME_WWID, "5000C50000AB0002"},
        {ATTR_NAME_VENDOR_ID, "XQ      "},
        {ATTR_NAME_PRODUCT_ID, "SIMTAPE LTO     "},
        {ATTR_NAME_REVISION_LEVEL, "T100"},
        {ATTR_NAME_BRENLO_VENDOR_ID, "MAKER   "},
        {ATTR_NAME_BRENLO_PRODUCT_ID, "LTO DRIVE       "},
        {ATTR_NAME_BRENLO_REVISION_LEVEL, "M1  "},
        {ATTR_NAME_SERIAL_NUMBER, "RAIDTAPE2" + std::string(55, ' ')},
        {ATTR_NAME_KESP_MODE, ATTR_VALUE_KESP_MODE_SUPPORTED_DISABLED},
        {ATTR_NAME_STATUS, ATTR_VALUE_STATUS_OK},
        {ATTR_NAME_MULTI_DOMAIN_STATUS, ATTR_VALUE_MULTI_DOMAIN_STATUS_PATH_FAILURE},
    };
    for (const auto& [name, value] : expected) {
        EXPECT_EQ(Text(tape, name), value) << name;
    }
    EXPECT_EQ(Paths(tape), (std::vector<std::string>{
                               "2E 3 4 ATTR_VALUE_MULTI_DOMAIN_STATUS_OK ATTR_VALUE_IS_PATH_ACTIVE_FALSE",
                               "3E 5 4 ATTR_VALUE_MULTI_DOMAIN_STATUS_PATH_FAILURE ATTR_VALUE_IS_PATH_ACTIVE_TRUE",
                           }));

    // A second enumeration keeps the same drive.
    Reenumerate();
    EXPECT_EQ(Numbers(Controller()), (std::vector<unsigned>{2}));
}

// The place texts: unknown box, bay and port; box 0; an active path above 7
// selecting no path (the port falls back to the 2-character name); without
// long names the 2-character name; a single path gives no list.
TEST_F(TapeDriveDiscovery, PlaceTextsFollowWhatTheControllerReports)
{
    const struct {
        json placement;
        bool longNames;
        std::string port, box, bay, status;
        std::vector<std::string> paths;
    } cases[] = {
        {{{"connector", "??"}, {"box", 255}, {"bay", 255}}, true, ATTR_VALUE_PORT_UNKNOWN, ATTR_VALUE_BOX_UNKNOWN,
         ATTR_VALUE_BAY_UNKNOWN, ATTR_VALUE_MULTI_DOMAIN_STATUS_OK, {}},
        {{{"connector", "1I"}, {"box", 0}, {"bay", 7}, {"activePath", 9},
          {"paths", json::array({Path(0, "1I", 0), Path(2, "2I", 0)})}},
         true, "1I", "0", "7", ATTR_VALUE_MULTI_DOMAIN_STATUS_OK,
         {"1I 0 7 ATTR_VALUE_MULTI_DOMAIN_STATUS_OK ATTR_VALUE_IS_PATH_ACTIVE_FALSE",
          "2I 0 7 ATTR_VALUE_MULTI_DOMAIN_STATUS_OK ATTR_VALUE_IS_PATH_ACTIVE_FALSE"}},
        {{{"connector", "1E"}, {"box", 2}, {"bay", 1}, {"activePath", 0},
          {"paths", json::array({Path(0, "1E", 2), Path(1, "2E", 2)})}},
         false, "1E", "2", "1", ATTR_VALUE_MULTI_DOMAIN_STATUS_OK,
         {"1E 2 1 ATTR_VALUE_MULTI_DOMAIN_STATUS_OK ATTR_VALUE_IS_PATH_ACTIVE_TRUE",
          "2E 2 1 ATTR_VALUE_MULTI_DOMAIN_STATUS_OK ATTR_VALUE_IS_PATH_ACTIVE_FALSE"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.placement.dump());
        Load({TapeDrive(6, {{"placement", c.placement}})}, PathFlags(c.longNames));
        const DevicePtr tape = Tape(6);
        ASSERT_TRUE(tape);
        EXPECT_EQ(Text(tape, ATTR_NAME_PORT), c.port);
        EXPECT_EQ(Text(tape, ATTR_NAME_BOX), c.box);
        EXPECT_EQ(Text(tape, ATTR_NAME_BAY), c.bay);
        EXPECT_EQ(Text(tape, ATTR_NAME_MULTI_DOMAIN_STATUS), c.status);
        EXPECT_EQ(Paths(tape), c.paths);
        plat::test::resetMachine();
    }
}

// Without the controller's multi-path support no path list is published,
// whatever the drive reports.
TEST_F(TapeDriveDiscovery, NoPathListWithoutMultiplePaths)
{
    const json placement = {{"paths", json::array({Path(0, "1I", 1), Path(1, "2I", 1)})}};
    Load({TapeDrive(2, {{"placement", placement}})});
    const DevicePtr tape = Tape(2);
    ASSERT_TRUE(tape);
    EXPECT_FALSE(tape->HasAttribute(ATTR_NAME_MULTI_DOMAIN_PATHS));
    EXPECT_EQ(Text(tape, ATTR_NAME_MULTI_DOMAIN_STATUS), ATTR_VALUE_MULTI_DOMAIN_STATUS_OK);
}

// The recovery mode needs one of the two vendors and the marker; it is on
// while the drive presents itself as a CD/DVD device.
TEST_F(TapeDriveDiscovery, RecoveryModeByVendorMarkerAndDeviceType)
{
    const struct {
        const char* vendor;
        const char* mode;
        const char* kesp;
        const char* status;
    } cases[] = {
        {"BRENLO", "enabled", ATTR_VALUE_KESP_MODE_SUPPORTED_ENABLED, ATTR_VALUE_STATUS_OK_KESP_MODE},
        {"BRENLO", "disabled", ATTR_VALUE_KESP_MODE_SUPPORTED_DISABLED, ATTR_VALUE_STATUS_OK},
        {"XQ", "enabled", ATTR_VALUE_KESP_MODE_SUPPORTED_ENABLED, ATTR_VALUE_STATUS_OK_KESP_MODE},
        {"XQ", "unsupported", ATTR_VALUE_KESP_MODE_NOT_SUPPORTED, ATTR_VALUE_STATUS_OK},
        {"SIMVEND", "enabled", ATTR_VALUE_KESP_MODE_NOT_SUPPORTED, ATTR_VALUE_STATUS_OK},
        {"BRENLOX", "enabled", ATTR_VALUE_KESP_MODE_NOT_SUPPORTED, ATTR_VALUE_STATUS_OK},
    };
    std::vector<std::string> tapes;
    for (unsigned i = 0; i < std::size(cases); ++i) {
        tapes.push_back(TapeDrive(i, {{"specialInquiry", {{"recoveryMode", cases[i].mode}}}}, cases[i].vendor));
    }
    Load(tapes);
    for (unsigned i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(std::string(cases[i].vendor) + " " + cases[i].mode);
        const DevicePtr tape = Tape(i);
        ASSERT_TRUE(tape);
        EXPECT_EQ(Text(tape, ATTR_NAME_KESP_MODE), cases[i].kesp);
        EXPECT_EQ(Text(tape, ATTR_NAME_STATUS), cases[i].status);
    }
}

// The device type the special inquiry gives (its top bit aside) must be a
// sequential-access, write-once or optical one.
TEST_F(TapeDriveDiscovery, TakesOnlyTheDeviceTypesOfTapes)
{
    const unsigned types[] = {0x01, 0x81, 0x04, 0x07, 0x00, 0x05, 0x08};
    std::vector<std::string> tapes;
    for (unsigned i = 0; i < std::size(types); ++i) {
        tapes.push_back(TapeDrive(i, {{"specialInquiry", {{"deviceType", types[i]}}}}));
    }
    Load(tapes);
    EXPECT_EQ(Numbers(Controller()), (std::vector<unsigned>{0, 1, 2, 3}));
}

// A tape in a present box is left to the box's cage; the cage visit takes
// the drives of its numbers.
TEST_F(TapeDriveDiscovery, TapesInABoxBelongToItsCage)
{
    const json box = json::array({{{"index", 1}, {"product", "BOX"}, {"number", 1}, {"bays", 8}}});
    Load({TapeDrive(9, {{"placement", {{"boxIndex", 1}}}}), TapeDrive(10, {{"placement", {{"boxIndex", 0}}}})},
         {{"boxes", box.dump()}});
    EXPECT_EQ(Numbers(Controller()), (std::vector<unsigned>{10}));

    const DevicePtr cage = VisitCage(5, 0, {9});
    EXPECT_EQ(Numbers(cage), (std::vector<unsigned>{9}));
}

// With drives per port in identify byte 53 the cage's numbers follow from
// its index bytes: 0x20 and (3, 1) give 112 to 127, whatever its map says.
TEST_F(TapeDriveDiscovery, ACageCountsItsNumbersFromTheDrivesPerPort)
{
    Load({TapeDrive(111), TapeDrive(112), TapeDrive(127), TapeDrive(128)},
         {{"identifyDetails", R"({"drivesPerPort":32})"}});
    const DevicePtr cage = VisitCage(3, 1, {111});
    EXPECT_EQ(Numbers(cage), (std::vector<unsigned>{112, 127}));
}

// Only a failed IDENTIFY CONTROLLER fails the visit. A drive whose special
// inquiry fails is skipped; a drive whose identify fails is published
// without its place, paths, WWID and multi-domain status.
TEST_F(TapeDriveDiscovery, FailingCommandsSkipOnlyWhatTheyConcern)
{
    const json placement = {{"paths", json::array({Path(0, "1I", 1), Path(1, "2I", 1)})}};
    Load({TapeDrive(2, {{"placement", placement}}), TapeDrive(3, {{"placement", placement}}), TapeDrive(4)},
         PathFlags(true));
    ASSERT_EQ(Numbers(Controller()), (std::vector<unsigned>{2, 3, 4}));

    FailDrive("ctrl0tape3", "BMIC READ 0x15");
    FailDrive("ctrl0tape4", "BMIC READ 0x92");
    auto& controller = dynamic_cast<Schema::ArrayController&>(*Controller());
    DevicePtr cage = VisitCage(0, 0, {2, 3, 4});
    EXPECT_EQ(Numbers(cage), (std::vector<unsigned>{2, 3}));
    const DevicePtr tape = Tapes(cage).back();
    for (const char* gone : {ATTR_NAME_PORT, ATTR_NAME_BOX, ATTR_NAME_BAY, ATTR_NAME_WWID,
                             ATTR_NAME_MULTI_DOMAIN_PATHS, ATTR_NAME_MULTI_DOMAIN_STATUS}) {
        EXPECT_FALSE(tape->HasAttribute(gone)) << gone;
    }
    EXPECT_EQ(Text(tape, ATTR_NAME_SERIAL_NUMBER).substr(0, 9), "RAIDTAPE3");
    EXPECT_EQ(Text(tape, ATTR_NAME_KESP_MODE), ATTR_VALUE_KESP_MODE_NOT_SUPPORTED);
    EXPECT_EQ(Text(tape, ATTR_NAME_STATUS), ATTR_VALUE_STATUS_OK);
    EXPECT_EQ(Paths(Tapes(cage).front()).size(), 2u);

    FailCtrl0Command("BMIC READ 0x11");
    const Core::OperationReturn failed = Operations::DiscoverTapeDrive().DiscoverTapeDrives(controller, controller);
    EXPECT_FALSE(failed.IsSuccess());
}

// A read cut short is a failed read. The special inquiry names and versions
// the drive (revision at 46, serial number at 284 of 802 bytes): cut, the
// drive is skipped, never versioned or named by what moved ("T1" when cut by
// 754, "RAIDTA" when cut by 512). The identify places it: cut, the drive is
// published with its identity and without its place, paths and WWID.
TEST_F(TapeDriveDiscovery, AReadCutShortIsAFailedRead)
{
    const struct {
        const char* what;
        const char* command;
        uint32_t asked;
        uint32_t cut;
        bool published;
        bool placed;
    } cases[] = {
        {"whole", "BMIC READ 0x92", 802, 0, true, true},
        {"special inquiry 1 byte short", "BMIC READ 0x92", 802, 1, false, false},
        {"special inquiry 3 bytes short", "BMIC READ 0x92", 802, 3, false, false},
        {"special inquiry cut inside the serial number", "BMIC READ 0x92", 802, 512, false, false},
        {"special inquiry cut inside the revision", "BMIC READ 0x92", 802, 754, false, false},
        {"identify 1 byte short", "BMIC READ 0x15", 2560, 1, true, false},
        {"identify cut inside the WWID", "BMIC READ 0x15", 2560, 2560 - 146, true, false},
    };
    const json placement = {{"box", 3}, {"bay", 4}, {"paths", json::array({Path(0, "1I", 1), Path(1, "2I", 1)})}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Load({TapeDrive(2, {{"placement", placement}})}, PathFlags(true));
        if (c.cut != 0) {
            testsupport::CutReply("ctrl0tape2", c.command, 0, c.cut);
        }
        plat::test::requestLog().clear();
        const DevicePtr cage = VisitCage(0, 0, {2});
        const auto log = plat::test::requestLog().entries();
        EXPECT_TRUE(c.cut == 0 || std::any_of(log.begin(), log.end(), [&](const sim::RequestRecord& r) {
                        return r.command == c.command && !r.fault.empty() && r.dataIn.length == c.asked - c.cut;
                    })) << "the cut the fault made";
        ASSERT_EQ(Numbers(cage), c.published ? std::vector<unsigned>{2} : std::vector<unsigned>{});
        if (!c.published) {
            plat::test::resetMachine();
            continue;
        }
        const DevicePtr tape = Tapes(cage).front();
        EXPECT_EQ(Text(tape, ATTR_NAME_REVISION_LEVEL), "T100");
        EXPECT_EQ(Text(tape, ATTR_NAME_SERIAL_NUMBER), "RAIDTAPE2" + std::string(55, ' '));
        EXPECT_EQ(Text(tape, ATTR_NAME_BAY), c.placed ? "4" : "(absent)");
        EXPECT_EQ(Text(tape, ATTR_NAME_WWID), c.placed ? "5000C50000AB0002" : "(absent)");
        EXPECT_EQ(Paths(tape).size(), c.placed ? 2u : 0u);
        plat::test::resetMachine();
    }
}

}  // namespace
