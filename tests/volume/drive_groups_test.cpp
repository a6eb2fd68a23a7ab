// Mirror and parity groups of ctrl0's logical drive 0 on the sample machine
// with its drives replaced: how MIRROR DRIVE PAIR INFO's entries group the
// array's data drives for each RAID level, and which replies give no group.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "discovery/raid_machine.h"
#include "velk/operations/discover/DiscoverMirrorGroup.h"
#include "velk/operations/discover/DiscoverParityGroup.h"
#include "velk/schema/LogicalDrive.h"
#include "velk/schema/MirrorGroup.h"
#include "velk/schema/ParityGroup.h"

namespace {

using namespace raidtest;
using Attribute = Common::pair<std::string, Core::AttributeValue>;

// Disk descriptions for drives 0 to count - 1, in order, as Load expects them.
std::vector<std::string> Disks(unsigned count)
{
    std::vector<std::string> disks;
    for (unsigned n = 0; n < count; ++n) {
        disks.push_back(Disk(n));
    }
    return disks;
}

// Logical drive 0 on the data drives, MIRROR DRIVE PAIR INFO answering the entries.
std::string Drive0(const std::string& data, const std::string& entries)
{
    // For example, data "[0,1]" becomes {"data":[0,1]} and entries "[1,0]" becomes
    // {"mirrorPairInfo":[1,0]} for logical drive 0.
    return LogicalDrive(0, R"({"data":)" + data + "}", R"({"mirrorPairInfo":)" + entries + "}");
}

template <class Group>
std::string Members(const DevicePtr& device)
{
    // Joins the drive numbers with commas in the order GetDriveNumbers returns them. An empty
    // group yields "{}" and drives 2 and 5 yield "{2,5}".
    std::string text;
    // The cast to a reference throws std::bad_cast if the device is not of the Group type.
    for (const unsigned short drive : dynamic_cast<const Group&>(*device).GetDriveNumbers()) {
        text += (text.empty() ? "" : ",") + std::to_string(drive);
    }
    return "{" + text + "}";
}

class DriveGroups : public RaidMachine {
protected:
    // Takes the first logical drive of the first array. If either is missing, it records a failure
    // and returns null, and Groups then returns an empty list.
    DevicePtr LogicalDrive0()
    {
        const std::vector<DevicePtr> arrays = Children(Controller(), ATTR_VALUE_TYPE_ARRAY);
        if (arrays.empty()) {
            ADD_FAILURE() << "no array";
            return DevicePtr();
        }
        const std::vector<DevicePtr> drives = Children(arrays.front(), ATTR_VALUE_TYPE_LOGICAL_DRIVE);
        if (drives.empty()) {
            ADD_FAILURE() << "no logical drive";
            return DevicePtr();
        }
        return drives.front();
    }

    // Runs the discovery on logical drive 0 as the RAID level (none: no
    // level) after dropping the groups an earlier pass left; each group as
    // "number {members}".
    template <class Operation, class Group>
    std::vector<std::string> Groups(const std::string& raid, const std::string& type, const char* numberName)
    {
        DevicePtr drive = LogicalDrive0();
        if (!drive) {
            return {};
        }
        for (const DevicePtr& group : Children(drive, type)) {
            drive->RemoveDevice(group);
        }
        // The loaded RAID level is removed first, so an empty raid string really leaves the drive
        // with no level.
        drive->RemoveAttribute(ATTR_NAME_RAID);
        if (!raid.empty()) {
            drive->AddAttribute(Attribute(ATTR_NAME_RAID, raid));
        }
        Operation discover;
        // The visit must succeed even when it makes no group. The failed-read test relies on this.
        EXPECT_TRUE(discover.visit(dynamic_cast<Schema::LogicalDrive&>(*drive)).IsSuccess());
        std::vector<std::string> groups;
        for (const DevicePtr& group : Children(drive, type)) {
            // For example, "1 {9}" is group number 1 holding drive 9.
            groups.push_back(group->GetAttributeText(numberName) + " " + Members<Group>(group));
        }
        return groups;
    }

    std::vector<std::string> MirrorGroups(const std::string& raid)
    {
        return Groups<Operations::DiscoverMirrorGroup, Schema::MirrorGroup>(raid, ATTR_VALUE_TYPE_MIRROR_GROUP,
                                                                            ATTR_NAME_MIRROR_GROUP_NUMBER);
    }

    std::vector<std::string> ParityGroups(const std::string& raid)
    {
        return Groups<Operations::DiscoverParityGroup, Schema::ParityGroup>(raid, ATTR_VALUE_TYPE_PARITY_GROUP,
                                                                            ATTR_NAME_PARITY_GROUP_NUMBER);
    }

    static size_t PairInfoReads()
    {
        const std::vector<std::string> sent = Sent();
        // Counts logged requests for the command that the failed-read test makes fail to stand for
        // MIRROR DRIVE PAIR INFO.
        return static_cast<size_t>(std::count(sent.begin(), sent.end(), "BMIC READ 0x5D"));
    }
};

using GroupList = std::vector<std::string>;

// Logical drive 0 of a RAID level on its data drives, MIRROR DRIVE PAIR
// INFO answering the entries, and the groups it gets.
struct GroupCase {
    const char* what;
    std::string raid;
    std::string data;
    // Indexed by drive number, not by position in data. With data [4,9], entry 4 is 9 and entry 9
    // is 4.
    std::string entries;
    GroupList groups;
};

TEST_F(DriveGroups, MirroredLevelsSplitTheDataDrivesIntoMirrorGroups)
{
    // RAID 10 with [3,2,1,0]: drive 0 pairs with 3 and drive 1 with 2, while drives 2 and 3 start
    // no pair. First drives form group 0 {0,1} and partners form group 1 {3,2}. A triple mirror
    // needs data drives in threes, every entry group exactly three long, and no number such as 96.
    const GroupCase cases[] = {
        {"RAID 1: each drive and its partner", ATTR_VALUE_RAID_1, "[4,9]", "[0,0,0,0,9,0,0,0,0,4]",
         {"0 {4}", "1 {9}"}},
        {"RAID 10: pairs 0-2 and 1-3", ATTR_VALUE_RAID_10, "[0,1,2,3]", "[2,3,0,1]", {"0 {0,1}", "1 {2,3}"}},
        {"RAID 10: a drive named as a partner starts no pair", ATTR_VALUE_RAID_10, "[0,1,2,3]", "[3,2,1,0]",
         {"0 {0,1}", "1 {3,2}"}},
        {"triple mirror: the drives of each group go to groups 2, 1 and 0", ATTR_VALUE_RAID_1TRX,
         "[0,1,2,3,4,5]", "[0,0,0,1,1,1]", {"0 {2,5}", "1 {1,4}", "2 {0,3}"}},
        {"triple-mirror RAID 10, groups interleaved", ATTR_VALUE_RAID_10TRX, "[0,1,2,3,4,5]", "[1,0,1,0,1,0]",
         {"0 {5,4}", "1 {3,2}", "2 {1,0}"}},
        {"triple mirror: a group number of 96", ATTR_VALUE_RAID_1TRX, "[0,1,2,3,4,5]", "[0,0,0,1,1,96]", {}},
        {"triple mirror: five data drives", ATTR_VALUE_RAID_1TRX, "[0,1,2,3,4]", "[0,0,0,1,1]", {}},
        {"triple mirror: a group short of three", ATTR_VALUE_RAID_1TRX, "[0,1,2,3,4,5]", "[0,0,0,0,1,1]", {}},
        {"RAID 5", ATTR_VALUE_RAID_5, "[0,1,2]", "[1,0,0]", {}},
        {"no RAID level", "", "[0,1]", "[1,0]", {}},
    };
    for (const GroupCase& c : cases) {
        SCOPED_TRACE(c.what);
        Load(Disks(10), {Drive0(c.data, c.entries)});
        EXPECT_EQ(MirrorGroups(c.raid), c.groups);
    }
}

TEST_F(DriveGroups, ParityLevelsGroupTheDataDrivesByTheirEntries)
{
    // RAID 50 takes each entry's low byte. 256, 512 and 0 give 0, while 769, 1 and 1 give 1, hence
    // groups 0 {0,1,2} and 1 {3,4,5}. RAID 60's entries 7 and 2 come out with group 2 listed
    // first.
    const GroupCase cases[] = {
        {"RAID 10: one group per pair, numbered by its lower drive", ATTR_VALUE_RAID_10, "[0,1,2,3]", "[2,3,0,1]",
         {"0 {0,2}", "1 {1,3}"}},
        {"RAID 10: a partner outside the array still joins its pair", ATTR_VALUE_RAID_10, "[0,1]", "[5,0]",
         {"0 {0,5}", "1 {1,0}"}},
        {"RAID 50: the low byte numbers the group", ATTR_VALUE_RAID_50, "[0,1,2,3,4,5]",
         "[256,512,0,769,1,1]", {"0 {0,1,2}", "1 {3,4,5}"}},
        {"RAID 60: groups in ascending number", ATTR_VALUE_RAID_60, "[0,1,2,3]", "[7,2,7,2]",
         {"2 {1,3}", "7 {0,2}"}},
        {"triple-mirror RAID 10", ATTR_VALUE_RAID_10TRX, "[0,1,2,3,4,5]", "[0,0,0,1,1,1]",
         {"0 {0,1,2}", "1 {3,4,5}"}},
        {"RAID 1", ATTR_VALUE_RAID_1, "[0,1]", "[1,0]", {}},
        {"RAID 5", ATTR_VALUE_RAID_5, "[0,1,2]", "[0,0,0]", {}},
    };
    for (const GroupCase& c : cases) {
        SCOPED_TRACE(c.what);
        Load(Disks(8), {Drive0(c.data, c.entries)});
        EXPECT_EQ(ParityGroups(c.raid), c.groups);
    }
}

TEST_F(DriveGroups, AskTheControllerOnlyForLevelsWithGroups)
{
    Load(Disks(4), {Drive0("[0,1,2]", "[1,0,0]")});
    // Clearing the log after Load leaves only the discoveries' own requests to count.
    plat::test::requestLog().clear();
    EXPECT_EQ(MirrorGroups(ATTR_VALUE_RAID_5), GroupList{});
    EXPECT_EQ(ParityGroups(ATTR_VALUE_RAID_5), GroupList{});
    EXPECT_EQ(PairInfoReads(), 0u);
    // Drive 0 pairs with 1, drive 1 is already a partner, and drive 2 pairs with 0. Group 0 holds
    // the first drives {0,2} and group 1 the partners {1,0}.
    EXPECT_EQ(MirrorGroups(ATTR_VALUE_RAID_10), (GroupList{"0 {0,2}", "1 {1,0}"}));
    EXPECT_GT(PairInfoReads(), 0u);
}

TEST_F(DriveGroups, AFailedPairInfoReadGivesNoGroupAndASuccessfulVisit)
{
    Load(Disks(4), {Drive0("[0,1,2,3]", "[2,3,0,1]")});
    // Both discoveries still report success through Groups' check, but they produce no group.
    FailCtrl0Command("BMIC READ 0x5D");
    EXPECT_EQ(MirrorGroups(ATTR_VALUE_RAID_10), GroupList{});
    EXPECT_EQ(ParityGroups(ATTR_VALUE_RAID_10), GroupList{});
}

TEST_F(DriveGroups, GroupIdsNestInTheLogicalDrivesAndKeepTheirNumbersOnANewRead)
{
    Load(Disks(4), {Drive0("[0,1,2,3]", "[2,3,0,1]")});
    // Stops the test here, because the id checks below need both kinds of group.
    ASSERT_EQ(MirrorGroups(ATTR_VALUE_RAID_10).size(), 2u);
    ASSERT_EQ(ParityGroups(ATTR_VALUE_RAID_10).size(), 2u);
    const DevicePtr drive = LogicalDrive0();
    const std::string id = drive->GetUniqueId();
    std::vector<std::string> ids;
    for (const DevicePtr& group : Children(drive, ATTR_VALUE_TYPE_MIRROR_GROUP)) {
        ids.push_back(group->GetUniqueId());
    }
    for (const DevicePtr& group : Children(drive, ATTR_VALUE_TYPE_PARITY_GROUP)) {
        ids.push_back(group->GetUniqueId());
    }
    // Group ids extend the logical drive's id with ",MG:" or ",PG:" and the group number.
    EXPECT_EQ(ids, (std::vector<std::string>{id + ",MG:0", id + ",MG:1", id + ",PG:0", id + ",PG:1"}));

    // A second visit finds the same groups: they are updated, not added.
    Operations::DiscoverMirrorGroup discover;
    // The groups are not removed first, so any duplicate added by this visit would raise the count
    // above 2.
    EXPECT_TRUE(discover.visit(dynamic_cast<Schema::LogicalDrive&>(*drive)).IsSuccess());
    EXPECT_EQ(Children(drive, ATTR_VALUE_TYPE_MIRROR_GROUP).size(), 2u);
}

TEST_F(DriveGroups, ADataDriveWhoseEntryLiesPastTheReplyGivesNoGroup)
{
    // A controller of 1024 drives: drive 600's entry would lie at byte 1200
    // of the 1024-byte reply.
    struct Case {
        const char* what;
        std::string data;
        GroupList groups;
    };
    const Case cases[] = {
        {"drives within the reply", "[0,1]", {"0 {0}", "1 {1}"}},
        {"a drive past it", "[0,600]", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // With entries [1,0], one drive past the reply makes the whole logical drive give no
        // group, not only drive 600.
        Load({Disk(0), Disk(1), Disk(600)}, {Drive0(c.data, "[1,0]")}, {{"maxPhysicalDrives", "1024"}});
        EXPECT_EQ(MirrorGroups(ATTR_VALUE_RAID_1), c.groups);
    }
}

}  // namespace
