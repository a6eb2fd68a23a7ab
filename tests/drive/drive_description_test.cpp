// What a machine description says of a drive for the physical-drive read:
// the box's connector name as the drive's port where the controller names
// boxes so, the controller's sanitize view of the drive with an erase in
// progress, and the placement and sanitize values a description may not
// give, refused with their path.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "discovery/raid_machine.h"
#include "drive_visit.h"
#include "velk/commands/Sanitize.h"
#include "velk/operations/controller/FlagAttribute.h"
#include "velk/schema/PhysicalDrive.h"

namespace {

using namespace raidtest;
using Operations::ReadPhysicalDriveInfo;

// A disk of ctrl0 with this object as its `key`.
std::string DescribedDisk(unsigned number, const std::string& key, const std::string& fields)
{
    const std::string disk = Disk(number);
    return disk.substr(0, disk.size() - 1) + ",\"" + key + "\":{" + fields + "}}";
}

std::string PlacedDisk(unsigned number, const std::string& fields)
{
    return DescribedDisk(number, "placement", fields);
}

// Feature page 4/1, byte 0 bit 2: the controller sanitizes drives.
const std::pair<std::string, std::string> kControllerSanitize = {"featurePages",
                                                                  R"([{"page":4,"subpage":1,"data":"04"}])"};

class DriveDescription : public RaidMachine {
protected:
    Schema::PhysicalDrive& OnlyDrive()
    {
        const std::vector<DevicePtr> drives = Children(Controller(), ATTR_VALUE_TYPE_PHYSICAL_DRIVE);
        EXPECT_EQ(drives.size(), 1u);
        return dynamic_cast<Schema::PhysicalDrive&>(*drives.front());
    }
};

TEST_F(DriveDescription, TheBoxConnectorNameIsTheDrivesPortWhereTheControllerNamesBoxes)
{
    // Feature page 5/1, byte 1 bit 0: long box connector names.
    Load({PlacedDisk(0, R"("connector":"1I","longBoxConnector":"Box CN1")")}, {},
         {{"featurePages", R"([{"page":5,"subpage":1,"data":"0001"}])"}});
    Schema::PhysicalDrive& drive = OnlyDrive();
    drivetest::DriveVisit visit = drivetest::BeginVisit(drive);
    ReadPhysicalDriveInfo::PublishLocation(visit);
    EXPECT_EQ(drive.GetAttributeText(ATTR_NAME_PORT), "Box CN1");
}

TEST_F(DriveDescription, ADescribedSanitizeViewAndEraseInProgress)
{
    Load({DescribedDisk(0, "sanitize", R"("flags":["overwrite","cryptoScramble"],"times":[30,0,5],"eraseState":10818)")},
         {}, {kControllerSanitize});
    Schema::PhysicalDrive& drive = OnlyDrive();
    drivetest::DriveVisit visit = drivetest::BeginVisit(drive);
    {
        Sanitize sanitize(drive);
        ReadPhysicalDriveInfo::PublishSanitizeSupport(visit, sanitize);
    }
    ReadPhysicalDriveInfo::PublishControllerEraseProgress(visit);
    EXPECT_EQ(drive.GetAttributeText(ATTR_NAME_SANITIZE_METHOD_CRYPTO_SCRAMBLE_SUPPORTED),
              Operations::FlagValue(ATTR_NAME_SANITIZE_METHOD_CRYPTO_SCRAMBLE_SUPPORTED, true));
    EXPECT_EQ(drive.GetAttributeText(ATTR_NAME_SANITIZE_METHOD_BLOCK_ERASE_SUPPORTED),
              Operations::FlagValue(ATTR_NAME_SANITIZE_METHOD_BLOCK_ERASE_SUPPORTED, false));
    EXPECT_EQ(drive.GetAttributeText(ATTR_NAME_SANITIZE_ESTIMATED_TIME), "30");
    EXPECT_EQ(drive.GetAttributeText(ATTR_NAME_SANITIZE_CRYPTO_SCRAMBLE_ESTIMATED_TIME), "5");
    // 0x2A42: erasing with pattern 3, 42 percent done.
    EXPECT_EQ(drive.GetAttributeText(ATTR_NAME_STATUS), ATTR_VALUE_STATUS_ERASE_IN_PROGRESS);
    EXPECT_EQ(drive.GetAttributeText(ATTR_NAME_ERASE_PATTERN), ATTR_VALUE_ERASE_PATTERN_3);
    EXPECT_EQ(drive.GetAttributeText(ATTR_NAME_ERASE_PERCENT_COMPLETE), "42");
}

TEST(DrivePlacementDescription, BadPlacementAndSanitizeValuesAreNamed)
{
    const struct {
        const char* key;
        std::string fields;
        const char* path;
    } cases[] = {
        {"placement", R"("portMode":256)", "ciss/physical/0/placement/portMode"},
        {"placement", R"("connections":[1,2,3,4,5])", "ciss/physical/0/placement/connections/4"},
        {"placement", R"("connections":[256])", "ciss/physical/0/placement/connections/0"},
        {"placement", R"("longBoxConnector":"Box CN123")", "ciss/physical/0/placement/longBoxConnector"},
        {"sanitize", R"("flags":["overwrite","erase"])", "ciss/physical/0/sanitize/flags/1"},
        {"sanitize", R"("flags":["overwrite","overwrite"])", "ciss/physical/0/sanitize/flags/1"},
        {"sanitize", R"("times":[1,2,3,4])", "ciss/physical/0/sanitize/times/3"},
        {"sanitize", R"("eraseState":65536)", "ciss/physical/0/sanitize/eraseState"},
        {"sanitize", R"("patterns":[])", "ciss/physical/0/sanitize/patterns"},
    };
    const std::filesystem::path path = describedtest::ScratchDescription("ostrel-drive-description");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        std::string error;
        EXPECT_FALSE(describedtest::LoadSampleWithKeys(
            {{"physical", List({DescribedDisk(0, c.key, c.fields)})}, {"logical", "[]"}}, path, &error));
        EXPECT_NE(error.find(c.path), std::string::npos) << error;
    }
    plat::test::resetMachine();
    std::filesystem::remove(path);
}

}  // namespace
