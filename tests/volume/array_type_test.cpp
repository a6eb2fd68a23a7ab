// The array type the array information read publishes in the bottom-up
// pass: what the logical drives' types make of the array, and the split-mirror
// sets confirmed only by a partner set of as many logical drives.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "discovery/raid_machine.h"
#include "velk/operations/controller/ReadArrayInfo.h"
#include "velk/schema/Array.h"

namespace {

using namespace raidtest;
using Attribute = Common::pair<std::string, Core::AttributeValue>;

// Short names for the logical-drive types that the cases set and expect back.
const std::string kData = ATTR_VALUE_LOGICAL_DRIVE_TYPE_DATA;
const std::string kPrimary = ATTR_VALUE_LOGICAL_DRIVE_TYPE_SPLIT_MIRROR_SET_PRIMARY;
const std::string kBackup = ATTR_VALUE_LOGICAL_DRIVE_TYPE_SPLIT_MIRROR_SET_BACKUP;
const std::string kOrphan = ATTR_VALUE_LOGICAL_DRIVE_TYPE_SPLIT_MIRROR_SET_BACKUP_ORPHAN;
const std::string kCache = ATTR_VALUE_LOGICAL_DRIVE_TYPE_CACHE;

// Array A holds logical drive 0, B logical drive 1, C logical drives 2 and 3.
class ArrayType : public RaidMachine {
protected:
    // Six disks and four logical drives give three arrays, with logical drives 2 and 3 sharing
    // array C.
    void SetUp() override
    {
        Load({Disk(0), Disk(1), Disk(2), Disk(3), Disk(4), Disk(5)},
             {LogicalDrive(0, R"({"data":[0,1]})"), LogicalDrive(1, R"({"data":[2,3]})"),
              LogicalDrive(2, R"({"data":[4,5]})"), LogicalDrive(3, R"({"data":[4,5]})")});
        // Arrays and their logical drives are collected in Children order. The tests rely on index
        // i of arrays_ being array A, B or C, and on index i of drives_ being logical drive i.
        for (const DevicePtr& array : Children(Controller(), ATTR_VALUE_TYPE_ARRAY)) {
            for (const DevicePtr& drive : Children(array, ATTR_VALUE_TYPE_LOGICAL_DRIVE)) {
                drives_.push_back(drive);
            }
            arrays_.push_back(array);
        }
        // ASSERT in SetUp stops each test before it could index past the vectors.
        ASSERT_EQ(arrays_.size(), 3u);
        ASSERT_EQ(drives_.size(), 4u);
    }

    // Sets a logical drive's type (empty: none) and signatures (the drive's
    // own is 100 + its number).
    void Type(std::size_t drive, const std::string& type, const std::string& other = "")
    {
        // The type is removed before it is added, so an empty type leaves the drive with none. The
        // drive's own signature is set on every call.
        DevicePtr device = drives_[drive];
        device->RemoveAttribute(ATTR_NAME_LOGICAL_DRIVE_TYPE);
        if (!type.empty()) {
            device->AddAttribute(Attribute(ATTR_NAME_LOGICAL_DRIVE_TYPE, type));
        }
        // A partner is named by this signature. "101" points at logical drive 1, alone in array B;
        // "102" points at logical drive 2, one of two in array C; "999" matches no drive.
        device->AddAttribute(Attribute(ATTR_NAME_SIGNATURE, std::to_string(100 + drive)));
        // Any earlier partner signature is dropped, so an empty `other` leaves the drive without a
        // partner.
        device->RemoveAttribute(ATTR_NAME_SIGNATURE_OTHER);
        if (!other.empty()) {
            device->AddAttribute(Attribute(ATTR_NAME_SIGNATURE_OTHER, other));
        }
    }

    // The type the read gives the array.
    std::string ArrayTypeOf(std::size_t array)
    {
        // A fresh reader publishes only the type. It can also rewrite the logical drives' types,
        // so DriveType must be read after this.
        Operations::ReadArrayInfo read;
        read.PublishArrayType(dynamic_cast<Schema::Array&>(*arrays_[array]));
        return arrays_[array]->GetAttributeText(ATTR_NAME_ARRAY_TYPE);
    }

    std::string DriveType(std::size_t drive) { return drives_[drive]->GetAttributeText(ATTR_NAME_LOGICAL_DRIVE_TYPE); }

    std::vector<DevicePtr> arrays_;
    std::vector<DevicePtr> drives_;
};

TEST_F(ArrayType, FollowsTheFirstLogicalDriveAndConfirmsSplitMirrorSetsByTheirPartner)
{
    struct Case {
        const char* what;
        std::string type;
        std::string other;  // the signature of its partner
        std::string arrayType;
        std::string driveType;  // after the read
    };
    const Case cases[] = {
        {"data", kData, "", ATTR_VALUE_ARRAY_TYPE_DATA, kData},
        {"no type", "", "", ATTR_VALUE_ARRAY_TYPE_DATA, ""},
        {"a primary set whose partner set has one logical drive", kPrimary, "101",
         ATTR_VALUE_ARRAY_TYPE_SPLIT_MIRROR_SET_PRIMARY, kPrimary},
        {"a primary set whose partner set has two", kPrimary, "102", ATTR_VALUE_ARRAY_TYPE_DATA, kData},
        {"a primary set without partner", kPrimary, "999", ATTR_VALUE_ARRAY_TYPE_DATA, kData},
        {"a backup set with its partner", kBackup, "101", ATTR_VALUE_ARRAY_TYPE_SPLIT_MIRROR_SET_BACKUP, kBackup},
        {"a backup set whose partner is gone", kBackup, "999", ATTR_VALUE_ARRAY_TYPE_SPLIT_MIRROR_SET_BACKUP_ORPHAN,
         kOrphan},
        {"an orphan is not looked at", kOrphan, "", ATTR_VALUE_ARRAY_TYPE_SPLIT_MIRROR_SET_BACKUP_ORPHAN, kOrphan},
        {"a type of no array", "ATTR_VALUE_LOGICAL_DRIVE_TYPE_OTHER", "", ATTR_VALUE_ARRAY_TYPE_DATA,
         "ATTR_VALUE_LOGICAL_DRIVE_TYPE_OTHER"},
    };
    // Logical drive 1 is typed data once for all cases, so array B can serve as a partner set of
    // one logical drive.
    Type(1, kData);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case resets drive 0's type and partner, so a type rewritten by the previous read
        // does not carry over.
        Type(0, c.type, c.other);
        // An unconfirmed primary set falls back to data, and its drive becomes data too. A backup
        // set whose partner is gone becomes an orphan, as does its drive. An existing orphan is
        // kept without being checked.
        EXPECT_EQ(ArrayTypeOf(0), c.arrayType);
        EXPECT_EQ(DriveType(0), c.driveType);
    }
}

TEST_F(ArrayType, ALaterPrimaryDriveMakesTheArrayADataArray)
{
    struct Case {
        const char* what;
        std::string first;
        std::string second;
        std::string arrayType;
        std::vector<std::string> driveTypes;
    };
    const Case cases[] = {
        {"data, then primary", kData, kPrimary, ATTR_VALUE_ARRAY_TYPE_DATA, {kData, kData}},
        {"cache, then primary", kCache, kPrimary, ATTR_VALUE_ARRAY_TYPE_DATA, {kData, kData}},
        {"backup, then an orphan", kBackup, kOrphan, ATTR_VALUE_ARRAY_TYPE_SPLIT_MIRROR_SET_BACKUP_ORPHAN,
         {kBackup, kOrphan}},
        {"primary, then backup: checked as a backup set", kPrimary, kBackup,
         ATTR_VALUE_ARRAY_TYPE_SPLIT_MIRROR_SET_BACKUP_ORPHAN, {kOrphan, kOrphan}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Both of array C's drives point at "999", which is no partner.
        Type(2, c.first, "999");
        Type(3, c.second, "999");
        // Any later primary drive makes the array data and retypes both drives as data. A backup
        // drive first means the array is checked as a backup set and, with no partner, both drives
        // become orphans.
        EXPECT_EQ(ArrayTypeOf(2), c.arrayType);
        EXPECT_EQ((std::vector<std::string>{DriveType(2), DriveType(3)}), c.driveTypes);
    }
}

TEST_F(ArrayType, ACacheArrayKeepsItsType)
{
    Type(0, kCache);
    // The cache type comes from the only logical drive.
    EXPECT_EQ(ArrayTypeOf(0), ATTR_VALUE_ARRAY_TYPE_CACHE);
    Type(0, kData);
    // Once the array is cache, a later read keeps that type even though its drive is now data.
    EXPECT_EQ(ArrayTypeOf(0), ATTR_VALUE_ARRAY_TYPE_CACHE);
}

TEST_F(ArrayType, AnArrayWithoutLogicalDrivesIsADataArray)
{
    // Array A loses its only logical drive, which leaves nothing to follow.
    arrays_[0]->RemoveDevice(drives_[0]);
    EXPECT_EQ(ArrayTypeOf(0), ATTR_VALUE_ARRAY_TYPE_DATA);
}

TEST_F(ArrayType, TheReEnumerationTypesEveryArray)
{
    for (const DevicePtr& array : arrays_) {
        // Load's re-enumeration already ran the read, so each array has a type without a further
        // call. The unique id names the array in a failure.
        EXPECT_FALSE(array->GetAttributeText(ATTR_NAME_ARRAY_TYPE).empty()) << array->GetUniqueId();
    }
}

}  // namespace
