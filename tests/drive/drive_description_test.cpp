// What a machine description says of a drive, as the physical-drive read
// of a re-enumeration leaves it: the box's connector name as the drive's
// port where the controller names boxes so, an erase in progress on a
// controller that sanitizes, failed paths and an active path above 7 on a
// multi-path controller; and the placement and sanitize values a
// description may not give, refused with their path.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "discovery/raid_machine.h"
#include "velk/core/Map.h"
#include "velk/operations/controller/FlagAttribute.h"
#include "velk/schema/PhysicalDrive.h"

namespace {

using namespace raidtest;

// A disk of ctrl0 with this object as its `key`.
std::string DescribedDisk(unsigned number, const std::string& key, const std::string& fields)
{
    // Dropping the last character assumes Disk returns a JSON object ending in '}'. For example,
    // {"id":0} with key placement and fields "bay":6 becomes {"id":0,"placement":{"bay":6}}.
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
    // Collects the controller's physical-drive children and expects exactly one. The reference
    // dynamic_cast throws std::bad_cast if that child is not a Schema::PhysicalDrive.
    Schema::PhysicalDrive& OnlyDrive()
    {
        const std::vector<DevicePtr> drives = Children(Controller(), ATTR_VALUE_TYPE_PHYSICAL_DRIVE);
        EXPECT_EQ(drives.size(), 1u);
        return dynamic_cast<Schema::PhysicalDrive&>(*drives.front());
    }
};

// The third Load argument sets controller fields. Without the box-naming feature bit, the port
// would not be the long box name, and the connector "1I" is also in the placement.
TEST_F(DriveDescription, TheBoxConnectorNameIsTheDrivesPortWhereTheControllerNamesBoxes)
{
    // Feature page 5/1, byte 1 bit 0: long box connector names.
    Load({PlacedDisk(0, R"("connector":"1I","longBoxConnector":"Box CN1")")}, {},
         {{"featurePages", R"([{"page":5,"subpage":1,"data":"0001"}])"}});
    EXPECT_EQ(OnlyDrive().GetAttributeText(ATTR_NAME_PORT), "Box CN1");
}

TEST_F(DriveDescription, AnEraseInProgressOnAControllerThatSanitizes)
{
    // Erase-state word 0x2A42: erasing with pattern 3, 42 percent done.
    const std::string disk = Disk(0);
    // The disk is assembled by hand because it needs both a report and a sanitize object, and
    // DescribedDisk adds only one key. The first character removed from Disk's text is its closing
    // brace.
    Load({disk.substr(0, disk.size() - 1) +
          R"(,"report":{"extendedFlags":["eraseInProgress"]},)"
          R"("sanitize":{"flags":["overwrite","cryptoScramble"],"times":[30,0,5],"eraseState":10818}})"},
         {}, {kControllerSanitize});
    const Schema::PhysicalDrive& drive = OnlyDrive();
    // The flags list overwrite and cryptoScramble, so crypto scramble is supported. Block erase is
    // not listed and is published as false.
    EXPECT_EQ(drive.GetAttributeText(ATTR_NAME_SANITIZE_METHOD_CRYPTO_SCRAMBLE_SUPPORTED),
              Operations::FlagValue(ATTR_NAME_SANITIZE_METHOD_CRYPTO_SCRAMBLE_SUPPORTED, true));
    EXPECT_EQ(drive.GetAttributeText(ATTR_NAME_SANITIZE_METHOD_BLOCK_ERASE_SUPPORTED),
              Operations::FlagValue(ATTR_NAME_SANITIZE_METHOD_BLOCK_ERASE_SUPPORTED, false));
    // In the times [30,0,5], the first entry is the overall estimate and the third is the
    // crypto-scramble estimate.
    EXPECT_EQ(drive.GetAttributeText(ATTR_NAME_SANITIZE_ESTIMATED_TIME), "30");
    EXPECT_EQ(drive.GetAttributeText(ATTR_NAME_SANITIZE_CRYPTO_SCRAMBLE_ESTIMATED_TIME), "5");
    EXPECT_EQ(drive.GetAttributeText(ATTR_NAME_STATUS), ATTR_VALUE_STATUS_ERASE_IN_PROGRESS);
    EXPECT_EQ(drive.GetAttributeText(ATTR_NAME_ERASE_STATUS), ATTR_VALUE_ERASE_STATUS_ERASING);
    EXPECT_EQ(drive.GetAttributeText(ATTR_NAME_ERASE_PATTERN), ATTR_VALUE_ERASE_PATTERN_3);
    EXPECT_EQ(drive.GetAttributeText(ATTR_NAME_ERASE_PERCENT_COMPLETE), "42");
    EXPECT_FALSE(drive.HasAttribute(ATTR_NAME_SANITIZE_ERASE_RUNNING)) << "the drive itself was not asked";
}

TEST_F(DriveDescription, FailedPathsAndAnActivePathAbove7OnAMultiPathController)
{
    // Feature page 5/1, byte 0 bits 0 and 3: multi-path and long connector
    // names. Paths 0 and 2, path 2 failed; the active path number is 9.
    Load({PlacedDisk(0, R"("connector":"1I","bay":6,"activePath":9,"paths":[)"
                        R"({"number":0,"connector":"1I","box":1,"longName":"Port 1A"},)"
                        R"({"number":2,"connector":"2I","box":2,"longName":"Port 2B","failed":true}])")},
         {}, {{"featurePages", R"([{"page":5,"subpage":1,"data":"0900"}])"}});
    const Schema::PhysicalDrive& drive = OnlyDrive();
    // Only paths 0 and 2 are described, so active path 9 matches no path's long name. The port
    // therefore falls back to the placement connector.
    EXPECT_EQ(drive.GetAttributeText(ATTR_NAME_PORT), "1I") << "no long name for path 9";
    // A single failed path, path 2, makes the drive's multi-domain status a path failure.
    EXPECT_EQ(drive.GetAttributeText(ATTR_NAME_MULTI_DOMAIN_STATUS), ATTR_VALUE_MULTI_DOMAIN_STATUS_PATH_FAILURE);
    EXPECT_EQ(drive.GetAttributeText(ATTR_NAME_MULTI_DOMAIN_PATH_TOTAL_PATHS), "2");
    EXPECT_EQ(drive.GetAttributeText(ATTR_NAME_MULTI_DOMAIN_PATH_ACTIVE_PATH), "9");
    // Each path text is connector:box:bay, with the bay of 6 taken from the placement and not from
    // the path.
    EXPECT_EQ(drive.GetAttributeText(ATTR_NAME_MULTI_DOMAIN_PATH_0), "1I:1:6");
    EXPECT_EQ(drive.GetAttributeText(ATTR_NAME_MULTI_DOMAIN_PATH_2), "2I:2:6");
    std::vector<std::string> paths;
    // Each list entry is a map record. Its port, status and active flag are joined with spaces so
    // that both records can be compared in order.
    for (const Core::AttributeValue& value : drive.GetAttribute(ATTR_NAME_MULTI_DOMAIN_PATHS).ToList()) {
        auto record = value.GetValue<Common::map<std::string, Core::AttributeValue>>();
        paths.push_back(record[ATTR_NAME_PORT].ToString() + " " + record[ATTR_NAME_MULTI_DOMAIN_STATUS].ToString() +
                        " " + record[ATTR_NAME_IS_PATH_ACTIVE].ToString());
    }
    // Neither record is active because the active path, 9, is not one of them. Only path 2's
    // record carries the failure status.
    EXPECT_EQ(paths, (std::vector<std::string>{
                         std::string("Port 1A ") + ATTR_VALUE_MULTI_DOMAIN_STATUS_OK + " " + ATTR_VALUE_IS_PATH_ACTIVE_FALSE,
                         std::string("Port 2B ") + ATTR_VALUE_MULTI_DOMAIN_STATUS_PATH_FAILURE + " " +
                             ATTR_VALUE_IS_PATH_ACTIVE_FALSE}));
}

// Each description should be refused, and the error text should contain the JSON path of the
// refused value. A five-entry connections list is refused at index 4, a repeated sanitize flag at
// its second entry, a fourth time at index 3, and an empty patterns list at the key itself.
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
    // EXPECT_FALSE is used so that every case still runs after one fails. The cleanup below
    // happens once, after the loop.
    const std::filesystem::path path = describedtest::ScratchDescription("ostrel-drive-description");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        std::string error;
        EXPECT_FALSE(describedtest::LoadSampleWithKeys(
            {{"physical", List({DescribedDisk(0, c.key, c.fields)})}, {"logical", "[]"}}, path, &error));
        EXPECT_NE(error.find(c.path), std::string::npos) << error;
    }
    // Resets the machine the loads built and deletes the scratch description. Neither step runs if
    // a fatal assertion leaves the test early.
    plat::test::resetMachine();
    std::filesystem::remove(path);
}

}  // namespace
