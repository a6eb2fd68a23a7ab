// The type a re-enumeration gives ctrl0's logical drives: data, an SSD cache
// volume, or a half of a split mirror set, by the backup and cache bits of
// byte 87 of the configuration reply and what the top-down pass published on
// the drive and its partner (the drive whose signature is this drive's other
// signature).

#include <gtest/gtest.h>

#include <string>

#include "velk/operations/drive/ReadLogicalDriveInfo.h"
#include "velk/schema/LogicalDrive.h"
#include "volume_machine.h"

namespace {

using namespace volumetest;

// A RAID 0 half of a split mirror: signature, the partner's signature, and
// the layout both halves share; then the fields of a case.
std::string Half(unsigned signature, unsigned other, const std::string& more = "")
{
    return R"({"faultTolerance":0,"blocksPerDrive":1000,"stripeSize":128,"sectorsPerTrack":32,"signature":)" +
           std::to_string(signature) + R"(,"signatureOther":)" + std::to_string(other) + more + "}";
}

const std::string kBackup = R"(,"splitMirrorBackup":true)";
const std::string kHiddenAndStamped =
    R"(,"hidden":true,"backupTime":{"year":2016,"month":3,"day":7,"hour":9,"minute":5})";

struct TypeCase {
    const char* name;
    std::string drive0;
    std::string drive1;
    const char* type0;
    const char* type1;
};

class LogicalDriveType : public VolumeMachine {};

TEST_F(LogicalDriveType, SplitMirrorRoles)
{
    const TypeCase cases[] = {
        {"an ordinary drive", "{}", "{}", ATTR_VALUE_LOGICAL_DRIVE_TYPE_DATA, ATTR_VALUE_LOGICAL_DRIVE_TYPE_DATA},
        {"an SSD cache volume, whatever its signatures", Half(11, 22, R"(,"cacheVolume":true)" + kBackup),
         Half(22, 11, kHiddenAndStamped), ATTR_VALUE_LOGICAL_DRIVE_TYPE_CACHE, ATTR_VALUE_LOGICAL_DRIVE_TYPE_DATA},
        {"a backup of a visible, unstamped, working primary", Half(11, 22, kBackup), Half(22, 11),
         ATTR_VALUE_LOGICAL_DRIVE_TYPE_SPLIT_MIRROR_SET_BACKUP, ATTR_VALUE_LOGICAL_DRIVE_TYPE_DATA},
        {"a backup whose partner failed", Half(11, 22, kBackup), Half(22, 11, R"(,"status":1)"),
         ATTR_VALUE_LOGICAL_DRIVE_TYPE_SPLIT_MIRROR_SET_BACKUP_ORPHAN, ATTR_VALUE_LOGICAL_DRIVE_TYPE_DATA},
        {"a backup whose partner is gone", Half(11, 33, kBackup), "{}",
         ATTR_VALUE_LOGICAL_DRIVE_TYPE_SPLIT_MIRROR_SET_BACKUP_ORPHAN, ATTR_VALUE_LOGICAL_DRIVE_TYPE_DATA},
        {"a backup whose partner fails the pair test", Half(11, 22, kBackup),
         R"({"faultTolerance":0,"blocksPerDrive":1000,"stripeSize":256,"sectorsPerTrack":32,"signature":22,"signatureOther":11})",
         ATTR_VALUE_LOGICAL_DRIVE_TYPE_SPLIT_MIRROR_SET_BACKUP_ORPHAN, ATTR_VALUE_LOGICAL_DRIVE_TYPE_DATA},
        {"a primary of a hidden, stamped backup", Half(11, 22), Half(22, 11, kBackup + kHiddenAndStamped),
         ATTR_VALUE_LOGICAL_DRIVE_TYPE_SPLIT_MIRROR_SET_PRIMARY, ATTR_VALUE_LOGICAL_DRIVE_TYPE_SPLIT_MIRROR_SET_BACKUP},
        {"a drive whose partner is hidden without a time stamp", Half(11, 22), Half(22, 11, R"(,"hidden":true)"),
         ATTR_VALUE_LOGICAL_DRIVE_TYPE_DATA, ATTR_VALUE_LOGICAL_DRIVE_TYPE_DATA},
    };
    for (const TypeCase& c : cases) {
        SCOPED_TRACE(c.name);
        Load(Disks(4), {LogicalDrive(0, DataDrives(0, 1), c.drive0), LogicalDrive(1, DataDrives(2, 3), c.drive1)});
        EXPECT_EQ(Text(0, ATTR_NAME_LOGICAL_DRIVE_TYPE), c.type0);
        EXPECT_EQ(Text(1, ATTR_NAME_LOGICAL_DRIVE_TYPE), c.type1);
    }
}

// The bottom-up pass reads the configuration again; when that read fails the
// drive counts as neither a cache volume nor a backup.
TEST_F(LogicalDriveType, FailedConfigurationReadCountsAsData)
{
    Load(Disks(4), {LogicalDrive(0, DataDrives(0, 1), R"({"cacheVolume":true})")});
    ASSERT_EQ(Text(0, ATTR_NAME_LOGICAL_DRIVE_TYPE), ATTR_VALUE_LOGICAL_DRIVE_TYPE_CACHE);
    const DevicePtr drive = Volume(0);
    FailCtrl0Command("BMIC READ 0x50");
    Operations::ReadLogicalDriveInfo::PublishLogicalDriveType(dynamic_cast<Schema::LogicalDrive&>(*drive));
    EXPECT_EQ(drive->GetAttributeText(ATTR_NAME_LOGICAL_DRIVE_TYPE), ATTR_VALUE_LOGICAL_DRIVE_TYPE_DATA);
}

}  // namespace
