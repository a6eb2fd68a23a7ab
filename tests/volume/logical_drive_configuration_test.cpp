// A logical drive's configuration attributes after a re-enumeration of ctrl0,
// from the SENSE LOGICAL DRIVE CONFIGURATION fields the drive's description
// sets, its IDENTIFY LOGICAL DRIVE name and identifier, and the identifier of
// its device identification page.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "velk/commands/LogicalDriveCommand.h"
#include "velk/operations/controller/FlagAttribute.h"
#include "velk/operations/drive/LogicalDriveIdentification.h"
#include "velk/operations/drive/ReadLogicalDriveInfo.h"
#include "velk/schema/LogicalDrive.h"
#include "volume_machine.h"

namespace {

using namespace volumetest;

struct RaidCase {
    const char* name;
    const char* configuration;
    Attributes expected;
};

class LogicalDriveConfiguration : public VolumeMachine {
protected:
    // The texts of the drive's multi-valued state.
    static std::vector<std::string> States(const DevicePtr& drive)
    {
        // The vector is empty both when the drive has no state attribute and when the list is
        // empty, so callers compare against an empty vector and need no separate absence check.
        std::vector<std::string> states;
        if (drive->HasAttribute(ATTR_NAME_STATE)) {
            // The list elements are turned into text in list order, so an equality check against
            // an expected vector also checks their order.
            for (const Core::AttributeValue& state : drive->GetAttribute(ATTR_NAME_STATE).ToList()) {
                states.push_back(state.ToString());
            }
        }
        return states;
    }
};

TEST_F(LogicalDriveConfiguration, RaidLevelsAndParityLayouts)
{
    // The rows show how the fields map. faultTolerance 2 gives RAID 1 with faultToleranceDrives 1
    // and RAID 10 with 2. faultTolerance 3 gives RAID 5, or RAID 50 when parityDistributionMode is
    // 7; faultTolerance 5 likewise gives RAID 6 or 60. Only mode 7 publishes a parity group count;
    // mode 2 with parityGroups 3 shows none. For parityShift, absent gives every stripe, 4 gives
    // every 16 stripes, 8 gives unknown and 64 gives never. For parityDistribution, absent gives
    // left asymmetric, 1 right asymmetric, 2 left symmetric and 3 right symmetric.
    const RaidCase cases[] = {
        {"RAID 0", R"({"faultTolerance":0,"parityShift":0})",
         {{ATTR_NAME_RAID, ATTR_VALUE_RAID_0}, {ATTR_NAME_PARITY_SHIFT, ""}, {ATTR_NAME_PARITY_DISTRIBUTION, ""},
          {ATTR_NAME_PARITY_GROUP_COUNT, ""}}},
        {"RAID 1: no parity layout", R"({"faultTolerance":2,"faultToleranceDrives":1,"parityShift":64})",
         {{ATTR_NAME_RAID, ATTR_VALUE_RAID_1}, {ATTR_NAME_DRIVES_FOR_FAULT_TOLERANCE, "1"},
          {ATTR_NAME_PARITY_SHIFT, ""}, {ATTR_NAME_PARITY_DISTRIBUTION, ""}}},
        {"RAID 10", R"({"faultTolerance":2,"faultToleranceDrives":2})",
         {{ATTR_NAME_RAID, ATTR_VALUE_RAID_10}, {ATTR_NAME_PARITY_SHIFT, ""}}},
        {"RAID 5, shift every stripe, left asymmetric",
         R"({"faultTolerance":3,"parityDistributionMode":2,"parityGroups":3})",
         {{ATTR_NAME_RAID, ATTR_VALUE_RAID_5}, {ATTR_NAME_PARITY_GROUP_COUNT, ""},
          {ATTR_NAME_PARITY_SHIFT, ATTR_VALUE_PARITY_SHIFT_EVERY_STRIPE},
          {ATTR_NAME_PARITY_DISTRIBUTION, ATTR_VALUE_PARITY_DISTRIBUTION_LEFT_ASYMMETRIC}}},
        {"RAID 50 of three parity groups, never shifted",
         R"({"faultTolerance":3,"parityDistributionMode":7,"parityGroups":3,"parityShift":64,"parityDistribution":3})",
         {{ATTR_NAME_RAID, ATTR_VALUE_RAID_50}, {ATTR_NAME_PARITY_GROUP_COUNT, "3"},
          {ATTR_NAME_PARITY_SHIFT, ATTR_VALUE_PARITY_SHIFT_NEVER},
          {ATTR_NAME_PARITY_DISTRIBUTION, ATTR_VALUE_PARITY_DISTRIBUTION_RIGHT_SYMMETRIC}}},
        {"RAID 6, every 16 stripes, right asymmetric",
         R"({"faultTolerance":5,"parityDistributionMode":2,"parityShift":4,"parityDistribution":1})",
         {{ATTR_NAME_RAID, ATTR_VALUE_RAID_6}, {ATTR_NAME_PARITY_SHIFT, ATTR_VALUE_PARITY_SHIFT_EVERY_16_STRIPES},
          {ATTR_NAME_PARITY_DISTRIBUTION, ATTR_VALUE_PARITY_DISTRIBUTION_RIGHT_ASYMMETRIC}}},
        {"RAID 60, an unknown shift, left symmetric",
         R"({"faultTolerance":5,"parityDistributionMode":7,"parityGroups":2,"parityShift":8,"parityDistribution":2})",
         {{ATTR_NAME_RAID, ATTR_VALUE_RAID_60}, {ATTR_NAME_PARITY_GROUP_COUNT, "2"},
          {ATTR_NAME_PARITY_SHIFT, ATTR_VALUE_PARITY_SHIFT_UNKNOWN},
          {ATTR_NAME_PARITY_DISTRIBUTION, ATTR_VALUE_PARITY_DISTRIBUTION_LEFT_SYMMETRIC}}},
        {"a fault tolerance code without a level: no RAID, parity layout kept",
         R"({"faultTolerance":9,"parityShift":64})",
         {{ATTR_NAME_RAID, ""}, {ATTR_NAME_PARITY_SHIFT, ATTR_VALUE_PARITY_SHIFT_NEVER},
          {ATTR_NAME_PARITY_DISTRIBUTION, ATTR_VALUE_PARITY_DISTRIBUTION_LEFT_ASYMMETRIC}}},
    };
    // Each row loads its own four disks and one logical drive over disks 0 to 3. SCOPED_TRACE tags
    // any failure with the row's name, because the checks inside the loop are otherwise identical.
    for (const RaidCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The RAID 1 row passes parityShift 64 and still expects no shift. The faultTolerance 9
        // row, with no recognised level, keeps the shift as never. So a parity layout appears for
        // parity levels and for unrecognised codes, but not for mirrors.
        Load(Disks(4), {LogicalDrive(0, DataDrives(0, 3), c.configuration)});
        const DevicePtr drive = Volume(0);
        ASSERT_TRUE(drive);
        ExpectAttributes(drive, c.expected);
    }
}

TEST_F(LogicalDriveConfiguration, IdentityLayoutAndFlags)
{
    // Every flag is set true here, so the second load, which omits them all, can show the texts
    // each one takes by default.
    const std::string configuration =
        R"({"faultTolerance":2,"faultToleranceDrives":1,"signature":3735928559,"stripeSize":512,"dataOffset":2048,)"
        R"("hidden":true,"driveMix":true,"bootDisabled":true,"roamingSpares":true,"stripeSizeLockUp":true,)"
        R"("backupTime":{"year":2016,"month":3,"day":7,"hour":9,"minute":5},"driveName":"DATA"})";
    Load(Disks(2), {LogicalDrive(0, DataDrives(0, 1), configuration)});
    ASSERT_TRUE(Volume(0));
    // The flag attributes are compared against literal texts spelled like their constant names,
    // while boot support and spare rebuild mode use the constants themselves. Signature other is
    // "0" although the configuration never sets it. The backupTime fields come out zero-padded as
    // year-month-day hour:minute.
    ExpectAttributes(Volume(0), {{ATTR_NAME_SIGNATURE, "3735928559"},
                                 {ATTR_NAME_SIGNATURE_OTHER, "0"},
                                 {ATTR_NAME_STRIPE_SIZE, "512"},
                                 {ATTR_NAME_DATA_OFFSET, "2048"},
                                 {ATTR_NAME_IS_VOLUME_HIDDEN, "ATTR_VALUE_IS_VOLUME_HIDDEN_TRUE"},
                                 {ATTR_NAME_DRIVE_MIX, "ATTR_VALUE_DRIVE_MIX_TRUE"},
                                 {ATTR_NAME_BOOT_SUPPORT, ATTR_VALUE_BOOT_SUPPORT_DISABLED},
                                 {ATTR_NAME_SPARE_REBUILD_MODE, ATTR_VALUE_SPARE_REBUILD_MODE_ROAMING},
                                 {ATTR_NAME_BACKUP_TIMESTAMP, "2016-03-07 09:05"},
                                 {ATTR_NAME_LOGICAL_DRIVE_NAME, "DATA"},
                                 {ATTR_NAME_VOLUME_UNIQUE_IDENTIFIER, "600508B1001C4D2A0102030405060700"},
                                 {ATTR_NAME_ENCRYPTION_ZOLMAR_MIXING_WARNING, ""}});
    // stripeSizeLockUp is what puts the one potential stripe size lock-up entry into the state
    // list.
    EXPECT_EQ(States(Volume(0)), std::vector<std::string>{ATTR_VALUE_STATE_POTENTIAL_STRIPE_SIZE_LOCK_UP});

    // With only fault tolerance given, each flag falls back. Hidden and drive mix read false, boot
    // support is enabled, spares are dedicated, there is no backup timestamp, and the name is
    // built from the drive number.
    Load(Disks(2), {LogicalDrive(0, DataDrives(0, 1), R"({"faultTolerance":2,"faultToleranceDrives":1})")});
    ASSERT_TRUE(Volume(0));
    ExpectAttributes(Volume(0), {{ATTR_NAME_IS_VOLUME_HIDDEN, "ATTR_VALUE_IS_VOLUME_HIDDEN_FALSE"},
                                 {ATTR_NAME_DRIVE_MIX, "ATTR_VALUE_DRIVE_MIX_FALSE"},
                                 {ATTR_NAME_BOOT_SUPPORT, ATTR_VALUE_BOOT_SUPPORT_ENABLED},
                                 {ATTR_NAME_SPARE_REBUILD_MODE, ATTR_VALUE_SPARE_REBUILD_MODE_DEDICATED},
                                 {ATTR_NAME_BACKUP_TIMESTAMP, ""},
                                 {ATTR_NAME_LOGICAL_DRIVE_NAME, "LOGICAL DRIVE 0"}});
    // Without stripeSizeLockUp the state list is empty, not just missing that one entry.
    EXPECT_EQ(States(Volume(0)), std::vector<std::string>{});
}

// A drive whose IDENTIFY LOGICAL DRIVE reports no identifier takes the NAA 6
// designator of its device identification page; without one it has none.
TEST_F(LogicalDriveConfiguration, IdentifierFromTheIdentificationPage)
{
    // The description is left without its closing brace, so each load below appends either an
    // identifiers list or just the brace.
    const std::string withoutIdentifier = R"({"name":"ctrl0ld0","number":0,"identifier":"00000000000000000000000000000000",)"
                                          R"("identity":{"vendor":"SIMRAID","product":"LOGICAL VOLUME","revision":"2.60",)"
                                          R"("serial":"LD0","naa":"600508B1001C0001"},"members":{"data":[0]},"address":{"path":0,"target":9,"lun":0})";
    // The value of the NAA designator on the identification page becomes the volume's unique
    // identifier.
    Load(Disks(1), {withoutIdentifier + R"(,"identifiers":[{"type":"naa","value":"600508B1001C4D2A0102030405060799"}]})"});
    EXPECT_EQ(Text(0, ATTR_NAME_VOLUME_UNIQUE_IDENTIFIER), "600508B1001C4D2A0102030405060799");

    Load(Disks(1), {withoutIdentifier + "}"});
    // With no identifiers list the identifier reads as "-", so nothing else supplies one.
    EXPECT_EQ(Text(0, ATTR_NAME_VOLUME_UNIQUE_IDENTIFIER), "-");

    // A failed IDENTIFY LOGICAL DRIVE leaves the page to tell the identifier.
    Load(Disks(1), {withoutIdentifier + R"(,"identifiers":[{"type":"naa","value":"600508B1001C4D2A0102030405060799"}]})"});
    // Only the BMIC READ 0x10 command is made to fail before the re-enumeration. The page still
    // supplies the identifier, and the name falls back to the number-based default.
    FailCtrl0Command("BMIC READ 0x10");
    Reenumerate();
    EXPECT_EQ(Text(0, ATTR_NAME_VOLUME_UNIQUE_IDENTIFIER), "600508B1001C4D2A0102030405060799");
    EXPECT_EQ(Text(0, ATTR_NAME_LOGICAL_DRIVE_NAME), "LOGICAL DRIVE 0");
}

// The field is always 64 bytes. Trailing zero bytes are dropped, but zero bytes before the last
// printable byte become blanks, leading ones included ("  X").
TEST(LogicalDriveName, TrailingBytesDropInnerOnesReadAsBlanks)
{
    struct NameCase {
        const char* name;
        std::string field;
        std::string expected;
    };
    // In "unprintable bytes at the end", the final 0x01 stops the 60 zeros from counting as
    // trailing. They become blanks, and the 0x01 becomes a blank too, giving "VOL" plus 61 spaces.
    // In the next row, the 0x7F before the trailing zeros is dropped with them, leaving "VOL".
    const NameCase cases[] = {
        {"a name and zeros", std::string("DATA") + std::string(60, '\0'), "DATA"},
        {"an inner zero", std::string("A\0B", 3) + std::string(61, '\0'), "A B"},
        {"every byte printable", std::string(64, 'x'), std::string(64, 'x')},
        {"no name", std::string(64, '\0'), ""},
        {"unprintable bytes at the end", std::string("VOL") + std::string(60, '\0') + "\x01", "VOL" + std::string(61, ' ')},
        {"unprintable bytes after trailing zeros", std::string("VOL") + "\x7F" + std::string(60, '\0'), "VOL"},
        {"leading zeros", std::string(2, '\0') + "X" + std::string(61, '\0'), "  X"},
    };
    for (const NameCase& c : cases) {
        // Each field is built to exactly 64 bytes (for example 3 + 60 + 1), matching the length
        // passed. The cast only re-types the string's bytes as unsigned.
        EXPECT_EQ(Operations::LogicalDriveNameText(reinterpret_cast<const unsigned char*>(c.field.data()), 64),
                  c.expected)
            << c.name;
    }
}

using Attribute = Common::pair<std::string, Core::AttributeValue>;

// The encryption-mixing warning: an encrypted drive (as the previous read
// left it) on an array of the accelerated I/O path, under a controller that
// cannot mix encrypted and plain drives there.
TEST_F(LogicalDriveConfiguration, EncryptionMixingWarning)
{
    // Each row names the acceleration mode of the parent array, the drive's encryption text,
    // whether the controller can mix encrypted and plain drives, and whether a warning is
    // expected.
    struct MixingCase {
        const char* name;
        const char* accelerationMode;
        const char* encryption;
        bool mixingSupported;
        bool warned;
    };
    // Only the first row meets all three conditions. Each other row drops exactly one, and each
    // drop alone must clear the warning.
    const MixingCase cases[] = {
        {"all three", ATTR_VALUE_ACCELERATION_MODE_ACCELERATED_IO_PATH, ATTR_VALUE_LOGICAL_DRIVE_ENCRYPTION_ON, false,
         true},
        {"a controller that mixes", ATTR_VALUE_ACCELERATION_MODE_ACCELERATED_IO_PATH,
         ATTR_VALUE_LOGICAL_DRIVE_ENCRYPTION_ON, true, false},
        {"a plain drive", ATTR_VALUE_ACCELERATION_MODE_ACCELERATED_IO_PATH, ATTR_VALUE_LOGICAL_DRIVE_ENCRYPTION_OFF,
         false, false},
        {"an array off the accelerated path", ATTR_VALUE_ACCELERATION_MODE_INDEPENDENT,
         ATTR_VALUE_LOGICAL_DRIVE_ENCRYPTION_ON, false, false},
    };
    Load(Disks(2), {LogicalDrive(0, DataDrives(0, 1))});
    const DevicePtr drive = Volume(0);
    ASSERT_TRUE(drive);
    // A reference dynamic_cast throws std::bad_cast if the device is not a Schema::LogicalDrive,
    // which ends the test with an exception rather than a crash.
    auto& volume = dynamic_cast<Schema::LogicalDrive&>(*drive);
    SenseLogicalDriveCommand<SenseLogicalDriveConfigurationTrait> configuration(0);
    // The configuration is sensed once, before the loop. Every row republishes from the same
    // buffer, so only the three attributes set below differ between rows.
    ASSERT_TRUE(configuration.Send(volume));
    for (const MixingCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Acceleration mode goes on the drive's parent, encryption on the drive, and the mixing
        // flag on the controller as a FlagValue. All three are set before each publish.
        drive->GetParent()->AddAttribute(Attribute(ATTR_NAME_ACCELERATION_MODE, c.accelerationMode));
        drive->AddAttribute(Attribute(ATTR_NAME_LOGICAL_DRIVE_ENCRYPTION, c.encryption));
        Controller()->AddAttribute(Attribute(ATTR_NAME_ENCRYPTION_ZOLMAR_MIXING_SUPPORTED,
                                             Operations::FlagValue(ATTR_NAME_ENCRYPTION_ZOLMAR_MIXING_SUPPORTED,
                                                                   c.mixingSupported)));
        // Publishing directly from the buffer recomputes the warning from the attributes just set,
        // without a re-enumeration that would read them again.
        Operations::ReadLogicalDriveInfo::PublishConfigurationInfo(volume, configuration.GetBuffer());
        // A row without a warning expects the empty text. A warned row expects the literal flag
        // text.
        EXPECT_EQ(drive->GetAttributeText(ATTR_NAME_ENCRYPTION_ZOLMAR_MIXING_WARNING),
                  c.warned ? "ATTR_VALUE_ENCRYPTION_ZOLMAR_MIXING_WARNING_TRUE" : "");
    }
}

}  // namespace
