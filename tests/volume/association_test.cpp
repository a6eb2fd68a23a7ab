// The association operations on ctrl0 of the sample machine with its drives
// replaced, through whole re-enumerations: arrays, mirror and parity groups
// and the controller with their drives, active spares in both layouts of
// the logical drive status, remote volumes with their external controllers
// and the storage volumes Windows shows, and the links a drive loses when it
// leaves its array.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "association_graph.h"
#include "support/sample_machine.h"
#include "velk/core/DeviceFinder.h"
#include "velk/operations/RegisterOperations.h"
#include "velk/schema/ModRoot.h"
#include "velk/system/CommandCache.h"
#include "velk/core/Filter.h"
#include "velk/operations/drive/AssociationArrayControllerPhysicalDrive.h"
#include "velk/operations/drive/AssociationPhysicalDrivePhysicalDrive.h"
#include "velk/operations/drive/AssociationPortDevice.h"
#include "velk/operations/drive/AssociationStorageVolumeDevice.h"
#include "volume_machine.h"

namespace {

using namespace volumetest;

// Logical drive n with members and configuration objects.
std::string Drive(unsigned n, const std::string& members, const std::string& configuration = "{}")
{
    return LogicalDrive(n, members, configuration);
}

class Associations : public VolumeMachine {
protected:
    // ctrl0's links, devices named without ctrl0's id.
    std::vector<std::string> Links() { return volumetest::Associations(Controller(), Controller()->GetUniqueId() + ","); }

    // Those of the drives' roles: all but the ports'.
    std::vector<std::string> RoleLinks()
    {
        std::vector<std::string> roles;
        for (const std::string& line : Links()) {
            if (line.find(std::string(" ") + ASSOCIATION_PORT_DEVICE + " ") == std::string::npos) {
                roles.push_back(line);
            }
        }
        return roles;
    }

    // Those of one name.
    std::vector<std::string> Links(const std::string& name)
    {
        std::vector<std::string> named;
        for (const std::string& line : Links()) {
            if (line.find(" " + name + " ") != std::string::npos) {
                named.push_back(line);
            }
        }
        return named;
    }

    // ctrl0's physical drive of that number, or empty.
    DevicePtr PhysicalDrive(unsigned number)
    {
        const std::string id = Controller()->GetUniqueId() + ",PD:" + std::to_string(number);
        Core::DeviceFinder finder(Controller());
        finder.AddAttribute(Common::pair<std::string, Core::AttributeValue>(ATTR_NAME_UNIQUE_ID, Core::AttributeValue(id)));
        return finder.Find(2);
    }

    // The child whose unique id ends so.
    static DevicePtr Child(const DevicePtr& parent, const std::string& ending)
    {
        for (auto it = parent->BeginChildren(); it != parent->EndChildren(); ++it) {
            const std::string id = (*it)->GetUniqueId();
            if (id.size() >= ending.size() && id.compare(id.size() - ending.size(), ending.size(), ending) == 0) {
                return *it;
            }
        }
        ADD_FAILURE() << "no child " << ending;
        return DevicePtr();
    }

    // Describes ctrl0 anew and re-enumerates the tree found so far.
    void Redescribe(const std::vector<std::string>& physical, const std::vector<std::string>& logical,
                    std::vector<std::pair<std::string, std::string>> keys = {})
    {
        DescribeCtrl0(physical, logical, keys);
        Reenumerate();
    }

    // The logical drive status reads sent, "answered", "short" or "failed"
    // each.
    static std::vector<std::string> StatusReads()
    {
        std::vector<std::string> reads;
        for (const sim::RequestRecord& record : plat::test::requestLog().entries()) {
            if (record.command == "BMIC READ 0x12") {
                reads.push_back(record.systemError != 0 ? "failed" : record.residual != 0 ? "short" : "answered");
            }
        }
        return reads;
    }

    // Takes the active-spare links from these drives of ctrl0.
    void UnlinkActiveSpares(const std::vector<unsigned>& drives)
    {
        for (const unsigned drive : drives) {
            const DevicePtr device = PhysicalDrive(drive);
            if (device->HasAssociation(ASSOCIATION_ACTIVE_SPARE)) {
                device->RemoveAssociation(device->GetAssociation(ASSOCIATION_ACTIVE_SPARE));
            }
        }
    }
};

// Drive maps of arrays link both ways; the groups and the controller hold
// their drives without a link back; each member once, pass after pass.
TEST_F(Associations, ArraysGroupsAndTheControllerLinkTheirDrives)
{
    Load(Disks(10),
         {Drive(0, DataDrives(0, 1), R"({"faultTolerance":2,"faultToleranceDrives":1,"mirrorPairInfo":[1,0]})"),
          Drive(1, R"({"data":[2,3,4,5,6,7],"spares":[8]})",
                R"({"faultTolerance":3,"parityDistributionMode":7,"parityGroups":2,"mirrorPairInfo":[0,0,0,0,0,1,1,1]})")});
    const std::vector<std::string> expected = {
        "AC:" + Controller()->GetUniqueId().substr(3) + " ASSOCIATION_UNASSIGNED_PHYSICAL_DRIVE PD:9",
        "PD:0 ASSOCIATION_DATA_DRIVE A:0",
        "PD:1 ASSOCIATION_DATA_DRIVE A:0",
        "PD:2 ASSOCIATION_DATA_DRIVE A:1",
        "PD:3 ASSOCIATION_DATA_DRIVE A:1",
        "PD:4 ASSOCIATION_DATA_DRIVE A:1",
        "PD:5 ASSOCIATION_DATA_DRIVE A:1",
        "PD:6 ASSOCIATION_DATA_DRIVE A:1",
        "PD:7 ASSOCIATION_DATA_DRIVE A:1",
        "PD:8 ASSOCIATION_SPARE_DRIVE A:1",
        "A:0 ASSOCIATION_DATA_DRIVE PD:0 PD:1",
        "LD:0,MG:0 ASSOCIATION_DATA_DRIVE PD:0",
        "LD:0,MG:1 ASSOCIATION_DATA_DRIVE PD:1",
        "A:1 ASSOCIATION_DATA_DRIVE PD:2 PD:3 PD:4 PD:5 PD:6 PD:7",
        "A:1 ASSOCIATION_SPARE_DRIVE PD:8",
        "LD:1,PG:0 ASSOCIATION_DATA_DRIVE PD:2 PD:3 PD:4",
        "LD:1,PG:1 ASSOCIATION_DATA_DRIVE PD:5 PD:6 PD:7",
    };
    EXPECT_EQ(RoleLinks(), expected);
    Reenumerate();
    EXPECT_EQ(RoleLinks(), expected) << "the second re-enumeration";
}

TEST_F(Associations, ADriveThatLeavesItsArrayLosesItsLinksAtTheNextReenumeration)
{
    Load(Disks(3), {Drive(0, DataDrives(0, 2))});
    ASSERT_EQ(RoleLinks().size(), 4u);
    Redescribe(Disks(3), {Drive(0, DataDrives(0, 1))});
    EXPECT_EQ(RoleLinks(), (std::vector<std::string>{
                           "AC:" + Controller()->GetUniqueId().substr(3) + " ASSOCIATION_UNASSIGNED_PHYSICAL_DRIVE PD:2",
                           "PD:0 ASSOCIATION_DATA_DRIVE A:0", "PD:1 ASSOCIATION_DATA_DRIVE A:0",
                           "A:0 ASSOCIATION_DATA_DRIVE PD:0 PD:1"}));
}

TEST_F(Associations, AControllerWhoseStatusIsNotOkKeepsNoUnassignedDrives)
{
    Load(Disks(2), {});
    Operations::AssociationArrayControllerPhysicalDrive operation;
    DevicePtr controller = Controller();
    EXPECT_TRUE(Core::ApplyFilter(operation.GetFilter(), controller).available);
    controller->AddAttribute(Common::pair<std::string, Core::AttributeValue>(ATTR_NAME_STATUS, ATTR_VALUE_STATUS_NOT_OK));
    const Core::FilterReturn refused = Core::ApplyFilter(operation.GetFilter(), controller);
    EXPECT_FALSE(refused.available);
    EXPECT_EQ(refused.GetAttributeText(ATTR_NAME_UNAVAILABLE_REASON), ATTR_VALUE_UNAVAILABLE_REASON_CONTROLLER_STATUS_NOT_OK);
}

// Spare 6 stands in for data drive 2 in logical drive 1 (direct layout of a
// controller of 128 drives); spare 300 for drive 17 on one of 512 (16-bit
// entries placed by the status's offset field, the active-spare map past
// the status record's 1536 bytes). Data drive 3 is replaced by no one. A
// discovery whose first status read the controller refuses once (a UNIT
// ATTENTION, as after a reset) reads the later statuses whole. One whose
// every size probe fails up to the one right before the association's own
// read of logical drive 1 reads that status at the record's size, which
// overruns (the spare's entry lies past it): that map is not kept, and the
// next candidate's read of it probes again and finds the spare.
TEST_F(Associations, AnActiveSpareAndTheDriveItReplacesLinkBothWays)
{
    struct Case {
        const char* what;
        unsigned maxDrives;
        unsigned spare;
        unsigned replaced;
        bool firstStatusRefused;
        unsigned failedProbes;  // the discovery's eight status reads, then the association's two
    };
    const Case cases[] = {{"at most 128 drives", 128, 6, 2, false, 0},
                          {"512 drives", 512, 300, 17, false, 0},
                          {"512 drives, the first status read refused", 512, 300, 17, true, 0},
                          {"512 drives, the probe before the association's read failing", 512, 300, 17, false, 10}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string spare = std::to_string(c.spare);
        const std::string replaced = std::to_string(c.replaced);
        const std::string data = "[" + replaced + ",3]";
        Load({Disk(3), Disk(c.replaced), Disk(c.spare)},
             {Drive(0, R"({"data":)" + data + "}"),
              Drive(1, R"({"data":)" + data + R"(,"spares":[)" + spare + R"(],"activeSpares":[)" + spare + "]}",
                    R"({"replacedDrives":[{"spare":)" + spare + R"(,"replaced":)" + replaced + "}]}")},
             {{"maxPhysicalDrives", std::to_string(c.maxDrives)}});
        if (c.firstStatusRefused) {
            sim::Fault fault;
            fault.match.target = "ctrl0/CISS:0000000000000000";
            fault.match.command = "BMIC READ 0x12";
            fault.match.nth = 1;
            fault.action.kind = sim::FaultAction::Kind::CheckCondition;
            fault.action.sense.key = 6;  // UNIT ATTENTION: power on or reset
            fault.action.sense.asc = 0x29;
            plat::test::faults().add(fault);
            plat::test::requestLog().clear();
            root_ = (new Schema::ModRoot())->GetSharedThis();
            Reenumerate();
            const std::vector<sim::RequestRecord> log = plat::test::requestLog().entries();
            const auto first = std::find_if(log.begin(), log.end(), [](const sim::RequestRecord& record) {
                return record.command == "BMIC READ 0x12";
            });
            ASSERT_NE(first, log.end());
            EXPECT_FALSE(first->fault.empty()) << "the fault hit the discovery's first status read";
            plat::test::faults().clear();
        }
        if (c.failedProbes != 0) {
            // Each read whose probe failed is two sends: the probe, then the
            // read at the record's size.
            for (unsigned probe = 0; probe < c.failedProbes; ++probe) {
                sim::Fault fault;
                fault.match.target = "ctrl0/CISS:0000000000000000";
                fault.match.command = "BMIC READ 0x12";
                fault.match.nth = 2 * probe + 1;
                fault.action.error = 31;
                plat::test::faults().add(fault);
            }
            plat::test::requestLog().clear();
            root_ = (new Schema::ModRoot())->GetSharedThis();
            Reenumerate();
            std::vector<std::string> sends;
            for (const sim::RequestRecord& record : plat::test::requestLog().entries()) {
                if (record.command == "BMIC READ 0x12") {
                    sends.push_back(record.systemError != 0 ? "failed" : std::to_string(record.transferLength));
                }
            }
            ASSERT_GE(sends.size(), 2 * c.failedProbes + 2) << testing::PrintToString(sends);
            for (unsigned probe = 0; probe < c.failedProbes; ++probe) {
                EXPECT_EQ(sends[2 * probe], "failed") << "probe " << probe;
                EXPECT_EQ(sends[2 * probe + 1], "1536") << "the read after probe " << probe;
            }
            EXPECT_EQ(sends[2 * c.failedProbes], "1536") << "the next read probes again";
            EXPECT_NE(sends[2 * c.failedProbes + 1], "1536") << "and asks the whole status";
            plat::test::faults().clear();
        }
        EXPECT_EQ(Links(ASSOCIATION_ACTIVE_SPARE), (std::vector<std::string>{"PD:" + replaced + " ASSOCIATION_ACTIVE_SPARE PD:" + spare,
                                                    "PD:" + spare + " ASSOCIATION_ACTIVE_SPARE PD:" + replaced}));
    }
}

// Data drives 2 and 3 in logical drives 0 and 1, and spare 6 active in
// logical drive 1 for `replaced` (a controller of 128 drives).
std::vector<std::string> SpareFor(unsigned replaced)
{
    return {Drive(0, R"({"data":[2,3]})"),
            Drive(1, R"({"data":[2,3],"spares":[6],"activeSpares":[6]})",
                  R"({"replacedDrives":[{"spare":6,"replaced":)" + std::to_string(replaced) + "}]}")};
}

// The two lines of an active-spare link of spare 6 and that data drive.
std::vector<std::string> SpareLinks(unsigned replaced)
{
    const std::string data = "PD:" + std::to_string(replaced);
    return {data + " ASSOCIATION_ACTIVE_SPARE PD:6", "PD:6 ASSOCIATION_ACTIVE_SPARE " + data};
}

// Visited alone, the spare reads each logical drive's status once for the
// whole visit, whatever the number of pairs it weighs ((6, 2), then
// (6, 3)). A status that cannot be read for the first logical drive leaves
// the second, and is not kept: the next pair asks for it again. A status
// that comes back short serves the pair that read it with the spares found
// in what came back, and is not kept either: cut after its spares it links
// that pair, cut before them the next pair's fresh read links it.
TEST_F(Associations, TheActiveSpareMapIsReadPerLogicalDrive)
{
    struct Case {
        const char* what;
        unsigned replaced;
        std::optional<sim::FaultAction::Kind> fault;  // on the nth status read
        unsigned nth;
        uint32_t cut;  // bytes a short reply lacks
        std::vector<std::string> reads;
    };
    using Kind = sim::FaultAction::Kind;
    const Case cases[] = {
        {"every read answers", 2, std::nullopt, 0, 0, {"answered", "answered"}},
        {"the first status read fails", 2, Kind::SystemError, 1, 0, {"failed", "answered", "answered"}},
        {"the spare's status comes back short after its spares", 2, Kind::ShortAnswer, 2, 1,
         {"answered", "short", "answered"}},
        {"the spare's status comes back short before its spares", 3, Kind::ShortAnswer, 2, 1000,
         {"answered", "short", "answered"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Load({Disk(2), Disk(3), Disk(6)}, SpareFor(c.replaced), {{"maxPhysicalDrives", "128"}});
        UnlinkActiveSpares({2, 3, 6});
        plat::test::requestLog().clear();
        if (c.fault) {
            sim::Fault fault;
            fault.match.target = "ctrl0/CISS:0000000000000000";
            fault.match.command = "BMIC READ 0x12";
            fault.match.nth = c.nth;
            fault.action.kind = *c.fault;
            fault.action.error = 31;
            fault.action.bytes = c.cut;
            plat::test::faults().add(fault);
        }
        Operations::AssociationPhysicalDrivePhysicalDrive operation;
        EXPECT_TRUE(operation.visit(*PhysicalDrive(6)).IsSuccess());
        EXPECT_EQ(StatusReads(), c.reads);
        EXPECT_EQ(Links(ASSOCIATION_ACTIVE_SPARE), SpareLinks(c.replaced));
        plat::test::faults().clear();
    }
}

// The map lives for one visit. The controller moves spare 6 from drive 2 to
// drive 3 and back: the re-enumeration after the first move (its operations
// serve every re-enumeration) and the same operation visiting again after
// the second each read the status anew.
TEST_F(Associations, AnActiveSpareThatMovesIsReadAnewByTheNextVisit)
{
    Load({Disk(2), Disk(3), Disk(6)}, SpareFor(2), {{"maxPhysicalDrives", "128"}});
    ASSERT_EQ(Links(ASSOCIATION_ACTIVE_SPARE), SpareLinks(2));

    DescribeCtrl0({Disk(2), Disk(3), Disk(6)}, SpareFor(3), {{"maxPhysicalDrives", "128"}});
    UnlinkActiveSpares({2, 3, 6});
    Reenumerate();
    EXPECT_EQ(Links(ASSOCIATION_ACTIVE_SPARE), SpareLinks(3)) << "the re-enumeration after the move";

    Operations::AssociationPhysicalDrivePhysicalDrive operation;
    UnlinkActiveSpares({2, 3, 6});
    EXPECT_TRUE(operation.visit(*PhysicalDrive(6)).IsSuccess());
    ASSERT_EQ(Links(ASSOCIATION_ACTIVE_SPARE), SpareLinks(3));
    DescribeCtrl0({Disk(2), Disk(3), Disk(6)}, SpareFor(2), {{"maxPhysicalDrives", "128"}});
    UnlinkActiveSpares({2, 3, 6});
    EXPECT_TRUE(operation.visit(*PhysicalDrive(6)).IsSuccess());
    EXPECT_EQ(Links(ASSOCIATION_ACTIVE_SPARE), SpareLinks(2)) << "the second visit after the move back";
}

// Only the spares of a controller with logical drives are visited.
TEST_F(Associations, TheActiveSpareFilterTakesOnlySparesOfAConfiguredController)
{
    Load({Disk(0), Disk(1), Disk(2), Disk(3)}, {Drive(0, R"({"data":[0,1],"spares":[2]})")});
    Operations::AssociationPhysicalDrivePhysicalDrive operation;
    struct Case {
        const char* what;
        DevicePtr device;
        bool available;
        const char* reason;
        const char* comment;
    };
    const Case cases[] = {
        {"a spare that is not active", PhysicalDrive(2), true, "", ""},
        {"a data drive", PhysicalDrive(0), false, ATTR_VALUE_UNAVAILABLE_REASON_NOT_APPLICABLE,
         "Device is not a spare drive - ATTR_NAME_DRIVE_TYPE != ATTR_VALUE_DRIVE_TYPE_SPARE"},
        {"an unassigned drive", PhysicalDrive(3), false, ATTR_VALUE_UNAVAILABLE_REASON_NOT_APPLICABLE,
         "Device is not a spare drive - ATTR_NAME_DRIVE_TYPE != ATTR_VALUE_DRIVE_TYPE_SPARE"},
        {"the controller", Controller(), false, ATTR_VALUE_UNAVAILABLE_REASON_NOT_APPLICABLE,
         "Device is not a physical drive - ATTR_NAME_TYPE == ATTR_VALUE_TYPE_PHYSICAL_DRIVE"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Core::FilterReturn result = Core::ApplyFilter(operation.GetFilter(), c.device);
        EXPECT_EQ(result.available, c.available);
        EXPECT_EQ(result.GetAttributeText(ATTR_NAME_UNAVAILABLE_REASON), c.reason);
        EXPECT_EQ(result.GetAttributeText(ATTR_NAME_UNAVAILABLE_REASON_COMMENT), c.comment);
    }
    EXPECT_TRUE(Links(ASSOCIATION_ACTIVE_SPARE).empty());

    // The logical-drive count decides: "0", text without digits, none.
    for (const char* count : {"0", "none", ""}) {
        SCOPED_TRACE(std::string("logical drive count \"") + count + "\"");
        Controller()->RemoveAttribute(ATTR_NAME_LOGICAL_DRIVE_COUNT);
        if (*count != '\0') {
            Controller()->AddAttribute(
                Common::pair<std::string, Core::AttributeValue>(ATTR_NAME_LOGICAL_DRIVE_COUNT, std::string(count)));
        }
        const Core::FilterReturn result = Core::ApplyFilter(operation.GetFilter(), PhysicalDrive(2));
        EXPECT_FALSE(result.available);
        EXPECT_EQ(result.GetAttributeText(ATTR_NAME_UNAVAILABLE_REASON),
                  ATTR_VALUE_UNAVAILABLE_REASON_CONTROLLER_NOT_CONFIGURED);
    }
}

// ctrl0's external controller of that number in box `box`.
std::string External(unsigned number, unsigned box)
{
    const std::string n = std::to_string(number);
    return R"({"name":"ctrl0ext)" + n + R"(","number":)" + n +
           R"(,"kind":"externalController","identity":{"vendor":"SIMARRAY","product":"SIMARRAY 2000 CT",)"
           R"("revision":"B200","serial":"EXTCTRL)" + n + R"(","naa":"500143800000AA)" + Hex(number, 2) +
           R"("},"unit":)" + std::to_string(box) + "}";
}

// A logical device of an external array in box `box`; `shownAs` makes it a
// disk Windows shows at that target, named by the volume's identifier.
std::string RemoteVolume(unsigned number, unsigned box, int shownAs = -1)
{
    const std::string n = std::to_string(number);
    const std::string identifier = "600143800ABCDEF000000000000000" + Hex(number, 2);
    std::string shown;
    if (shownAs >= 0) {
        shown = R"("address":{"path":0,"target":)" + std::to_string(shownAs) +
                R"(,"lun":0},"objects":["\\\\.\\PhysicalDrive)" + std::to_string(10 + shownAs) +
                R"("],"busType":"raid","identifiers":[{"type":"naa","value":")" + identifier + R"("}],)";
    }
    return R"({"name":"ctrl0rv)" + n + R"(","number":)" + n + R"(,"identifier":")" + identifier +
           R"(","external":true,"boxIndex":)" + std::to_string(box) + "," + shown +
           Identity("REMOTE VOLUME", "RV" + n, 0x200 + number) + R"(,"members":{},"configuration":{}})";
}

// A local logical drive shown as a Windows disk at that target.
std::string ShownDrive(unsigned number, const std::string& members, unsigned target)
{
    std::string drive = Drive(number, members);
    drive.pop_back();
    return drive + R"(,"address":{"path":0,"target":)" + std::to_string(target) +
           R"(,"lun":0},"objects":["\\\\.\\PhysicalDrive)" + std::to_string(10 + target) +
           R"("],"busType":"raid","identifiers":[{"type":"naa","value":"600508B1001C4D2A01020304050607)" +
           Hex(number, 2) + R"("}]})";
}

// Remote volumes and external controllers meet by the box index, the
// volume's number and the controller's text compared as texts.
TEST_F(Associations, RemoteVolumesLinkTheExternalControllersOfTheirBox)
{
    Load({Disk(0), Disk(1), External(20, 3), External(21, 5)},
         {RemoteVolume(7, 3), RemoteVolume(8, 12), Drive(0, DataDrives(0, 1))});
    EXPECT_EQ(Links(ASSOCIATION_REMOTE_VOLUME_EXTERNAL_CONTROLLER),
              (std::vector<std::string>{
                  "EAC:20 ASSOCIATION_REMOTE_VOLUME_EXTERNAL_CONTROLLER RV:600143800ABCDEF00000000000000007,V:7",
                  "RV:600143800ABCDEF00000000000000007,V:7 ASSOCIATION_REMOTE_VOLUME_EXTERNAL_CONTROLLER EAC:20"}));
}

// A RAID controller's storage volume links the logical drive of its
// identifier, both ways.
TEST_F(Associations, AStorageVolumeLinksTheLogicalDriveOfItsIdentifier)
{
    Load(Disks(4), {Drive(0, DataDrives(0, 1)), ShownDrive(1, DataDrives(2, 3), 0)});
    EXPECT_EQ(Links(ASSOCIATION_STORAGE_VOLUME_DEVICE),
              (std::vector<std::string>{"SV:600508B1001C4D2A0102030405060701 ASSOCIATION_STORAGE_VOLUME_DEVICE LD:1",
                                        "LD:1 ASSOCIATION_STORAGE_VOLUME_DEVICE SV:600508B1001C4D2A0102030405060701"}));
}

// A disk of ctrl0 reached through the given port connections.
std::string ConnectedDisk(unsigned number, const std::string& connections)
{
    std::string disk = Disk(number);
    disk.pop_back();
    return disk + R"(,"placement":{"connections":)" + connections + "}}";
}

// On a controller that supports the mixed HBA mode the controller tells
// which port connections a drive uses: ports 1I, 2I and 1E have connection
// numbers 0, 1 and 2.
TEST_F(Associations, OnAMixedModeControllerPortsLinkTheDrivesThatUseTheirConnection)
{
    Load({ConnectedDisk(0, "[0]"), ConnectedDisk(1, "[1,2]"), ConnectedDisk(2, "[3]")}, {},
         {{"identifyDetails", R"({"extendedLength":300,"moreFeatureBits":4096})"}});
    ASSERT_EQ(Controller()->GetAttributeText(ATTR_NAME_HBA_MIXED_MODE_SUPPORTED),
              ATTR_VALUE_HBA_MIXED_MODE_SUPPORTED_TRUE);
    const std::vector<std::string> expected = {
        "Port:0 ASSOCIATION_PORT_DEVICE PD:0",          "Port:1 ASSOCIATION_PORT_DEVICE PD:1",
        "Port:2 ASSOCIATION_PORT_DEVICE PD:1",          "PD:0 ASSOCIATION_PORT_DEVICE Port:0",
        "PD:1 ASSOCIATION_PORT_DEVICE Port:1 Port:2",
    };
    EXPECT_EQ(Links(ASSOCIATION_PORT_DEVICE), expected);

    // A drive whose identify data cannot be read is attached to no port
    // (its zero-filled reply would name connection 0).
    const DevicePtr port = Child(Controller(), ",Port:0");
    port->RemoveAssociation(port->GetAssociation(ASSOCIATION_PORT_DEVICE));
    sim::Fault fault;
    fault.match.target = "ctrl0disk2";
    fault.match.command = "BMIC READ 0x15";
    fault.action.kind = sim::FaultAction::Kind::SystemError;
    fault.action.error = 31;
    plat::test::faults().add(fault);
    plat::test::requestLog().clear();
    Operations::AssociationPortDevice operation;
    EXPECT_TRUE(operation.visit(*port).IsSuccess());
    EXPECT_EQ(Links(ASSOCIATION_PORT_DEVICE), expected);
    std::vector<std::string> identified;
    for (const sim::RequestRecord& record : plat::test::requestLog().entries()) {
        if (record.command == "BMIC READ 0x15" && record.drive) {
            identified.push_back(std::to_string(*record.drive) + (record.systemError != 0 ? " failed" : ""));
        }
    }
    EXPECT_EQ(identified, (std::vector<std::string>{"0", "1", "2 failed"}));
}

// Elsewhere a drive names its port: ports 1I, 2I and 1E link the drives
// whose port text is their name; a drive on another connector links none.
TEST_F(Associations, PortsLinkTheDrivesThatNameThem)
{
    const auto placed = [](unsigned number, const std::string& connector) {
        std::string disk = Disk(number);
        disk.pop_back();
        return disk + R"(,"placement":{"connector":")" + connector + R"("}})";
    };
    Load({placed(0, "2I"), placed(1, "1E"), placed(2, "2I"), placed(3, "3E")}, {});
    EXPECT_EQ(Links(ASSOCIATION_PORT_DEVICE),
              (std::vector<std::string>{"Port:1 ASSOCIATION_PORT_DEVICE PD:0 PD:2", "Port:2 ASSOCIATION_PORT_DEVICE PD:1",
                                        "PD:0 ASSOCIATION_PORT_DEVICE Port:1", "PD:1 ASSOCIATION_PORT_DEVICE Port:2",
                                        "PD:2 ASSOCIATION_PORT_DEVICE Port:1"}));
    EXPECT_EQ(PhysicalDrive(3)->GetAttributeText(ATTR_NAME_PORT), "3E");
}

// ctrl0 with these drives, its ports in that mode (0 RAID, 1 HBA, 2
// mixed) and a disk Windows shows on its adapter, by default physical drive
// `exposed` passed through (the same identity; `identity` gives the disk
// its own "identity" and further members); then one re-enumeration.
class ExposedDriveMachine : public Associations {
protected:
    void LoadExposing(const std::vector<std::string>& physical, const std::vector<std::string>& logical,
                      unsigned exposed, unsigned portMode, const std::string& identity = "")
    {
        const std::filesystem::path sample = describedtest::SourceRoot() / "examples" / "machine";
        std::ifstream in(sample / "machine.json");
        nlohmann::ordered_json description = nlohmann::ordered_json::parse(in);
        for (auto& adapter : description["storage"]["adapters"]) {
            if (adapter["name"] != "ctrl0") {
                continue;
            }
            nlohmann::ordered_json& ciss = adapter["ciss"];
            ciss["boxes"] = nlohmann::ordered_json::array();
            ciss["physical"] = nlohmann::ordered_json::parse(List(physical));
            ciss["logical"] = nlohmann::ordered_json::parse(List(logical));
            // Port modes count on a controller that supports the mixed mode.
            ciss["identifyDetails"] = nlohmann::ordered_json::parse(R"({"extendedLength":300,"moreFeatureBits":4096})");
            for (auto& port : ciss["settings"]["internalPorts"]) {
                port["mode"] = portMode;
            }
            for (auto& port : ciss["settings"]["externalPorts"]) {
                port["mode"] = portMode;
            }
            adapter["targets"] = nlohmann::ordered_json::parse(
                R"([{"name":"exposed","address":{"path":0,"target":9,"lun":0},"kind":"scsiDisk",)" +
                (identity.empty() ? Identity("SIMSAS 1200", "RAIDDISK" + std::to_string(exposed), exposed) : identity) +
                R"(,"objects":["\\\\.\\PhysicalDrive9"]}])");
        }
        testsupport::AnchorDescriptionPaths(description, sample);
        std::ofstream(path_) << description.dump(2);
        plat::test::resetMachine();
        Core::SysMod::SetCommandCacheEnabled(false);
        std::string error;
        ASSERT_TRUE(plat::test::loadMachine(path_.string(), &error)) << error;
        Operations::RegisterOperations();
        root_ = (new Schema::ModRoot())->GetSharedThis();
        Reenumerate();
    }

    // Links ctrl0's storage volumes anew from the attributes the devices
    // hold now, as the association pass does once their old links are gone.
    void AssociateVolumesAnew()
    {
        const DevicePtr controller = Controller();
        ASSERT_TRUE(controller);
        Unlink(controller);
        for (const DevicePtr& volume : Children(controller, ATTR_VALUE_TYPE_STORAGE_VOLUME)) {
            Operations::AssociationStorageVolumeDevice associate;
            EXPECT_TRUE(associate.visit(*volume).IsSuccess());
        }
    }

    static void Unlink(const DevicePtr& device)
    {
        if (const auto links = device->GetAssociation(ASSOCIATION_STORAGE_VOLUME_DEVICE)) {
            device->RemoveAssociation(links);
        }
        for (auto it = device->BeginChildren(); it != device->EndChildren(); ++it) {
            Unlink(*it);
        }
    }
};

// The identity of a disk like ctrl0's with this serial number and, unless
// empty, NAA name, then further members.
std::string ExposedIdentity(const std::string& serial, const std::string& naa, const std::string& more = "")
{
    return R"("identity":{"vendor":"SIMVEND","product":"SIMSAS 1200","revision":"A100","serial":")" + serial + '"' +
           (naa.empty() ? "" : R"(,"naa":")" + naa + '"') + "}" + more;
}

// The two lines of a storage volume's link with a device, the device's first.
std::vector<std::string> Linked(const std::string& device, const std::string& volume)
{
    return {device + " " + ASSOCIATION_STORAGE_VOLUME_DEVICE + " " + volume,
            volume + " " + ASSOCIATION_STORAGE_VOLUME_DEVICE + " " + device};
}

// The controller's mode decides what a storage volume may be: a physical
// drive in HBA or mixed mode (the drive's padded model and serial number
// match the volume's), a logical drive otherwise. The mode attribute wins
// over the HBA-mode flag the controller's parameters give.
TEST_F(ExposedDriveMachine, TheControllerModeDecidesWhetherAVolumeIsADrive)
{
    struct Case {
        unsigned portMode;
        const char* mode;
        const char* hbaModeEnabled;  // null: as the controller reports it
        bool linked;
    };
    const Case cases[] = {{0, ATTR_VALUE_CONTROLLER_MODE_KORVEX, nullptr, false},
                          {1, ATTR_VALUE_CONTROLLER_MODE_HBA, nullptr, true},
                          {2, ATTR_VALUE_CONTROLLER_MODE_MIXED, nullptr, true},
                          {0, ATTR_VALUE_CONTROLLER_MODE_KORVEX, "ATTR_VALUE_HBA_MODE_ENABLED_TRUE", false},
                          {1, ATTR_VALUE_CONTROLLER_MODE_HBA, "ATTR_VALUE_HBA_MODE_ENABLED_FALSE", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.mode) + ", HBA mode enabled " +
                     (c.hbaModeEnabled ? c.hbaModeEnabled : "as reported"));
        LoadExposing(Disks(4), {Drive(0, DataDrives(0, 1))}, 3, c.portMode);
        const DevicePtr controller = Controller();
        ASSERT_TRUE(controller);
        ASSERT_EQ(controller->GetAttributeText(ATTR_NAME_CONTROLLER_MODE), c.mode);
        if (c.hbaModeEnabled != nullptr) {
            // The flag a controller scheduled to change its mode at the next
            // reboot carries beside the mode it runs in.
            controller->AddAttribute(Common::pair<std::string, Core::AttributeValue>(
                ATTR_NAME_HBA_MODE_ENABLED, Core::AttributeValue(c.hbaModeEnabled)));
            AssociateVolumesAnew();
        }
        ASSERT_NE(PhysicalDrive(3)->GetAttributeText(ATTR_NAME_DRIVE_MODEL), "SIMVEND SIMSAS 1200") << "padded";
        EXPECT_EQ(Links(ASSOCIATION_STORAGE_VOLUME_DEVICE),
                  c.linked ? Linked("PD:3", "SV:5000C50000AB0003") : std::vector<std::string>{});
    }
}

// A volume whose serial number is not the drive's (as a driver may report
// it) is still the drive's when its identifier is the drive's world-wide
// name; a volume without an identifier is no drive by its world-wide name,
// not even one whose name is empty or absent.
TEST_F(ExposedDriveMachine, AVolumeWhoseSerialNumberDiffersIsTheDriveOfItsWorldWideName)
{
    struct Case {
        const char* what;
        std::string naa;  // the disk's NAA name, the volume's identifier; empty: none
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"named by the drive's name", "5000C50000AB0003", Linked("PD:3", "SV:5000C50000AB0003")},
        {"without an identifier", "", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LoadExposing(Disks(4), {Drive(0, DataDrives(0, 1))}, 3, 1, ExposedIdentity("OTHERSERIAL", c.naa));
        ASSERT_EQ(PhysicalDrive(3)->GetAttributeText(ATTR_NAME_WWID), "5000C50000AB0003");
        // Drive 1 without a world-wide name, drive 2 with an empty one: the
        // names an empty identifier would meet.
        PhysicalDrive(1)->RemoveAttribute(ATTR_NAME_WWID);
        PhysicalDrive(2)->AddAttribute(
            Common::pair<std::string, Core::AttributeValue>(ATTR_NAME_WWID, Core::AttributeValue(std::string())));
        AssociateVolumesAnew();
        EXPECT_EQ(Links(ASSOCIATION_STORAGE_VOLUME_DEVICE), c.expected);
    }
}

// A volume the last search for drives left unlinked is looked for among the
// remote volumes: after the logical drives' search in RAID and mixed mode,
// after the physical drives' in HBA mode. So in mixed mode a volume that is
// a physical drive is looked for among the remote volumes as well. (ctrl0
// also lists the remote volume among its logical drives outside HBA mode;
// that logical drive is named by no identifier here, so that only the
// remote volume can be the volume.)
TEST_F(ExposedDriveMachine, AVolumeNoDriveBacksIsARemoteVolumeOfItsIdentifier)
{
    const std::string remote = "RV:600143800ABCDEF00000000000000007,V:7";
    const std::string shown = "SV:600143800ABCDEF00000000000000007";
    const std::string link = std::string(" ") + ASSOCIATION_STORAGE_VOLUME_DEVICE + " ";
    const std::vector<std::string> remoteOnly = {remote + link + shown, shown + link + remote};
    struct Case {
        unsigned portMode;
        // Drive 3 is exposed with the remote volume's identifier, and the
        // remote volume is not shown itself.
        bool driveNamedAsRemote;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {0, false, remoteOnly},
        {1, false,
         {"PD:3" + link + "SV:5000C50000AB0003", remote + link + shown, "SV:5000C50000AB0003" + link + "PD:3",
          shown + link + remote}},
        {2, false,
         {"PD:3" + link + "SV:5000C50000AB0003", remote + link + shown, "SV:5000C50000AB0003" + link + "PD:3",
          shown + link + remote}},
        {0, true, remoteOnly},
        {1, true, {"PD:3" + link + shown, shown + link + "PD:3"}},
        {2, true, {"PD:3" + link + shown, remote + link + shown, shown + link + "PD:3 " + remote}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("port mode " + std::to_string(c.portMode) +
                     (c.driveNamedAsRemote ? ", drive named as remote" : ""));
        const std::string identity =
            c.driveNamedAsRemote
                ? ExposedIdentity("RAIDDISK3", "",
                                  R"(,"identifiers":[{"type":"naa","value":"600143800ABCDEF00000000000000007"}])")
                : "";
        LoadExposing({Disk(0), Disk(1), Disk(2), Disk(3), External(20, 3)},
                     {RemoteVolume(7, 3, c.driveNamedAsRemote ? -1 : 0)}, 3, c.portMode, identity);
        for (const DevicePtr& array : Children(Controller(), ATTR_VALUE_TYPE_ARRAY)) {
            for (const DevicePtr& drive : Children(array, ATTR_VALUE_TYPE_LOGICAL_DRIVE)) {
                drive->RemoveAttribute(ATTR_NAME_VOLUME_UNIQUE_IDENTIFIER);
            }
        }
        AssociateVolumesAnew();
        EXPECT_EQ(Links(ASSOCIATION_STORAGE_VOLUME_DEVICE), c.expected);
    }
}

}  // namespace
