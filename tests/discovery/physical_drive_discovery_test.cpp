// Physical drive discovery on ctrl0 of the sample machine with its drives
// replaced: the role each drive number gets from the identify maps, the
// logical drives and the arrays without logical drives, the unassigned
// drive's code by the controller's mode, and the disks the controller does
// not take for RAID.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "box_machine.h"
#include "support/reply_cut.h"
#include "velk/core/ReenumerateContext.h"
#include "velk/operations/controller/FlagAttribute.h"
#include "velk/operations/discover/DiscoverPhysicalDrive.h"
#include "velk/schema/ArrayController.h"
#include "velk/schema/PhysicalDrive.h"

namespace {

using namespace boxtest;

class PhysicalDriveDiscovery : public BoxMachine {
protected:
    // Each drive under ctrl0 as "number code" and its role flags, by number.
    std::vector<std::string> Drives()
    {
        std::vector<std::string> drives;
        for (const DevicePtr& device : Children(Controller(), ATTR_VALUE_TYPE_PHYSICAL_DRIVE)) {
            const auto& drive = dynamic_cast<const Schema::PhysicalDrive&>(*device);
            std::string line = std::to_string(drive.GetDeviceNumber()) + " " + std::to_string(drive.GetDriveType());
            if (device->HasAttribute(ATTR_NAME_TRANSIENT_DATA_DRIVE)) {
                line += " " + device->GetAttributeText(ATTR_NAME_TRANSIENT_DATA_DRIVE);
            }
            if (device->HasAttribute(ATTR_NAME_IS_ACTIVE_SPARE)) {
                line += " " + device->GetAttributeText(ATTR_NAME_IS_ACTIVE_SPARE);
            }
            drives.push_back(line);
        }
        std::sort(drives.begin(), drives.end());
        return drives;
    }
};

TEST_F(PhysicalDriveDiscovery, GivesEachDriveItsRole)
{
    // Drives 0 and 1 hold logical drive 0, which is being transformed from
    // drives 0, 1 and 7; 2 is its active spare, 3 its other spare; 4 has no
    // role; 5 is a disk not for RAID, 6 a tape; identify map B names 8.
    Load({Disk(0), Disk(1), Disk(2), Disk(3), Disk(4), Disk(5, true), Tape(6), Disk(7), Disk(8)},
         {LogicalDrive(0, R"({"data":[0,1],"spares":[2,3],"activeSpares":[2],"originalData":[0,1,7]})")},
         {{"identifyDetails", R"({"thirdDriveMap":[8]})"}});
    EXPECT_EQ(Drives(), (std::vector<std::string>{
                            "0 0",
                            "1 0",
                            "2 1 ATTR_VALUE_IS_ACTIVE_SPARE_TRUE",
                            "3 1 ATTR_VALUE_IS_ACTIVE_SPARE_FALSE",
                            "4 2",
                            "5 7",
                            "7 0 ATTR_VALUE_TRANSIENT_DATA_DRIVE_TRUE",
                        }));
    const std::vector<DevicePtr> drives = Children(Controller(), ATTR_VALUE_TYPE_PHYSICAL_DRIVE);
    for (const DevicePtr& drive : drives) {
        EXPECT_FALSE(dynamic_cast<ConcreteSCSIDevice&>(*drive).GetDeviceAddress().empty()) << drive->GetUniqueId();
    }
}

// A disk the controller does not take for RAID is published, with code 7,
// when its special inquiry reports a direct-access or host-managed zoned
// block device (the byte's top bit aside) and the controller's identify data
// knows it (a block length at bytes 2-3). Either read cut short is a failed
// one, whatever bytes it moved: the disk is not published.
TEST_F(PhysicalDriveDiscovery, ADiskNotForRaidIsPublishedAsABlockDeviceTheControllerKnows)
{
    const struct {
        const char* what;
        std::string members;
        bool published;
        const char* cutRead = nullptr;  // the read of disk 5 cut short, with its length
        uint32_t asked = 0;
        uint32_t cut = 0;
    } cases[] = {
        {"a direct-access block device", "", true},
        {"a zoned block device", R"("specialInquiry":{"deviceType":20})", true},
        {"a zoned block device, top bit set", R"("specialInquiry":{"deviceType":148})", true},
        {"a sequential-access device", R"("specialInquiry":{"deviceType":1})", false},
        {"a disk the controller does not know", R"("report":{"blockLength":0})", false},
        {"its special inquiry 1 byte short", "", false, "BMIC READ 0x92", 802, 1},
        {"its identify 1 byte short", "", false, "BMIC READ 0x15", 2560, 1},
        {"its identify cut after the block length", "", false, "BMIC READ 0x15", 2560, 2560 - 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        DescribeCtrl0({Disk(0), Disk(5, true, c.members)}, {});
        if (c.cutRead != nullptr) {
            testsupport::CutReply("ctrl0disk5", c.cutRead, 0, c.cut);
        }
        plat::test::requestLog().clear();
        Discover();
        const auto log = plat::test::requestLog().entries();
        EXPECT_TRUE(c.cutRead == nullptr || std::any_of(log.begin(), log.end(), [&](const sim::RequestRecord& r) {
                        return r.command == c.cutRead && !r.fault.empty() && r.dataIn.length == c.asked - c.cut;
                    })) << "the cut the fault made";
        EXPECT_EQ(Drives(), c.published ? (std::vector<std::string>{"0 2", "5 7"}) : std::vector<std::string>{"0 2"});
        plat::test::faults().clear();
    }
}

// The controller visit looks for boxes at indexes up to 15 however many its
// identify data counts: a drive in box 15 is its cage's, one in box 16,
// never asked for, stays under the controller.
TEST_F(PhysicalDriveDiscovery, BoxIndexesStopAt15)
{
    LoadBoxes({R"({"index":15,"product":"SIMBOX"})", R"({"index":16,"product":"SIMBOX"})"},
              {Placed("scsiDisk", 0, R"({"boxIndex":15})"), Placed("scsiDisk", 1, R"({"boxIndex":16})")},
              {{"boxCount", "255"}});
    plat::test::requestLog().clear();
    Operations::DiscoverPhysicalDrive discover;
    EXPECT_TRUE(discover.visit(dynamic_cast<Schema::ArrayController&>(*Controller())).IsSuccess());
    std::vector<unsigned> selectors;
    for (const sim::RequestRecord& record : SentRecords("BMIC READ 0x65")) {
        selectors.push_back(Selector(record));
    }
    std::vector<unsigned> expected;
    for (unsigned box = 0; box < 16; ++box) {
        expected.push_back(box);
    }
    EXPECT_EQ(selectors, expected);
    EXPECT_EQ(Drives(), std::vector<std::string>{"1 2"});
}

// What a re-enumeration reads once for all its discoveries is read again by
// every visit made outside one (the operation holding the library's default
// context, as those a device keeps do), so a later visit sees the
// controller's devices as they are then.
TEST_F(PhysicalDriveDiscovery, AVisitOutsideAReenumerationReadsTheControllersDevicesAgain)
{
    Load({Disk(0), Disk(5, true)}, {});
    auto& controller = dynamic_cast<Schema::ArrayController&>(*Controller());
    Operations::DiscoverPhysicalDrive discover;
    discover.SetReenumerateContext(Core::GetDefaultReenumerateContext());
    plat::test::requestLog().clear();
    EXPECT_TRUE(discover.visit(controller).IsSuccess());
    const std::size_t once = SentRecords("REPORT PHYSICAL LUNS").size();
    EXPECT_GT(once, 0u);
    EXPECT_TRUE(discover.visit(controller).IsSuccess());
    EXPECT_EQ(SentRecords("REPORT PHYSICAL LUNS").size(), 2 * once);
}

TEST_F(PhysicalDriveDiscovery, DrivesOfAnArrayWithoutLogicalDrivesKeepTheirArray)
{
    Load({Disk(0), Disk(1), Disk(2), Disk(3), Disk(4)}, {LogicalDrive(0, R"({"data":[0]})")});
    // An array left without logical drives by an earlier enumeration.
    DevicePtr controller = Controller();
    auto& bmic = dynamic_cast<Schema::ArrayController&>(*controller);
    PhysicalDriveMap data(bmic);
    data.SetBit(1);
    data.SetBit(2);
    PhysicalDriveMap spares(bmic);
    spares.SetBit(3);
    const PhysicalDriveMap none(bmic);
    controller->AddDevice(DevicePtr(
        new Schema::Array(7, LogicalDriveMap(bmic), data, none, spares, none, none, {}, 1, 0)));
    Reenumerate();

    EXPECT_EQ(Drives(), (std::vector<std::string>{"0 0", "1 5", "2 5", "3 6 ATTR_VALUE_IS_ACTIVE_SPARE_FALSE", "4 2"}));
    std::vector<std::string> arrays = Arrays();
    std::sort(arrays.begin(), arrays.end());
    EXPECT_EQ(arrays, (std::vector<std::string>{"{0} / {0}", "{} / {1,2}"}));
}

TEST_F(PhysicalDriveDiscovery, AnUnassignedDriveTakesTheControllersMode)
{
    Load({Disk(0)}, {});
    DevicePtr controller = Controller();
    struct Case {
        const char* what;
        std::vector<Attribute> attributes;
        int code;
    };
    const Case cases[] = {
        {"no mode", {}, 2},
        {"HBA mode enabled, no controller mode", {{ATTR_NAME_HBA_MODE_ENABLED, ATTR_VALUE_HBA_MODE_ENABLED_TRUE}}, 3},
        {"HBA controller mode",
         {{ATTR_NAME_CONTROLLER_MODE, ATTR_VALUE_CONTROLLER_MODE_HBA},
          {ATTR_NAME_HBA_MODE_ENABLED, "ATTR_VALUE_HBA_MODE_ENABLED_FALSE"}},
         3},
        {"HBA mode pending",
         {{ATTR_NAME_CONTROLLER_MODE, "ATTR_VALUE_CONTROLLER_MODE_KORVEX"},
          {ATTR_NAME_PENDING_CONTROLLER_MODE, ATTR_VALUE_PENDING_CONTROLLER_MODE_HBA}},
         4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const char* name :
             {ATTR_NAME_HBA_MODE_ENABLED, ATTR_NAME_CONTROLLER_MODE, ATTR_NAME_PENDING_CONTROLLER_MODE}) {
            controller->RemoveAttribute(name);
        }
        for (const Attribute& attribute : c.attributes) {
            controller->AddAttribute(attribute);
        }
        Operations::DiscoverPhysicalDrive discover;
        EXPECT_TRUE(discover.visit(dynamic_cast<Schema::ArrayController&>(*controller)).IsSuccess());
        EXPECT_EQ(Drives(), std::vector<std::string>{"0 " + std::to_string(c.code)});
    }
}

}  // namespace

namespace {

using namespace raidtest;

// What a description may not say of ctrl0's drives is refused with its path.
TEST(RaidDescription, UnknownKeysAndBadValuesAreNamed)
{
    struct Case {
        std::vector<std::string> physical;
        std::vector<std::string> logical;
        const char* path;
    };
    const Case cases[] = {
        {{Disk(0)}, {LogicalDrive(0, R"({"data":[0],"parity":[1]})")}, "ciss/logical/0/members/parity"},
        {{Disk(0)}, {LogicalDrive(0, R"({"originalData":[16384]})")}, "ciss/logical/0/members/originalData/0"},
        {{Disk(0)}, {LogicalDrive(0, "{}", R"({"status":256})")}, "ciss/logical/0/configuration/status"},
        {{Disk(0)}, {LogicalDrive(0, "{}", R"({"roaming":true})")}, "ciss/logical/0/configuration/roaming"},
        {{R"({"name":"t","number":0,"kind":"tape","notForRaid":true,)" + Identity("SIMTAPE", "T0", 0) + "}"},
         {},
         "ciss/physical/0/notForRaid"},
    };
    const std::filesystem::path path = describedtest::ScratchDescription("ostrel-raid-description");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        std::string error;
        EXPECT_FALSE(describedtest::LoadSampleWithKeys({{"physical", List(c.physical)}, {"logical", List(c.logical)}},
                                                       path, &error));
        EXPECT_NE(error.find(c.path), std::string::npos) << error;
    }
    plat::test::resetMachine();
    std::filesystem::remove(path);
}

}  // namespace
