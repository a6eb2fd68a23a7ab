// A logical drive's status and what follows from it after a re-enumeration
// of ctrl0: encryption state and flags, the multi-domain path status, media
// exchange and expansion failure, the missing drive count, the verdict on a
// cached volume under a controller without SSD caching and the boot target;
// and which commands a logical-drive read sends when one fails.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "velk/operations/drive/ReadLogicalDriveInfo.h"
#include "volume_machine.h"

namespace {

using namespace volumetest;

// A RAID 1 drive on disks 0 and 1 with further configuration fields.
std::string Raid1(const std::string& fields)
{
    // Fields are appended after a comma only when given, so Raid1("") yields
    // {"faultTolerance":2,"faultToleranceDrives":1,"blocksPerDrive":1000} and
    // Raid1(R"("encryption":1)") ends in ,"blocksPerDrive":1000,"encryption":1}.
    return LogicalDrive(0, DataDrives(0, 1),
                        R"({"faultTolerance":2,"faultToleranceDrives":1,"blocksPerDrive":1000)" +
                            (fields.empty() ? "" : "," + fields) + "}");
}

// ctrl0 keys: feature pages with the encryption page and encryption enabled.
const std::vector<std::pair<std::string, std::string>> kEncryptingController = {
    {"featurePages", R"([{"page":7,"subpage":1,"data":"01"}])"},
    {"flags", R"({"encryptionStatus282":1})"}};

// ctrl0 flags: boot volumes supported (bit 28 of the identify word at 184).
const char* const kBootVolumesSupported = R"({"featureWord184":268435456})";

// Replaces the first nine characters of the name's text with ATTR_VALUE and appends the suffix, so
// a name reading "ATTR_NAME_BOOT_TARGET" gives "ATTR_VALUE_BOOT_TARGET_TRUE"; Off does the same
// with "_FALSE".
std::string On(const char* name) { return std::string(name).replace(0, 9, "ATTR_VALUE") + "_TRUE"; }
std::string Off(const char* name) { return std::string(name).replace(0, 9, "ATTR_VALUE") + "_FALSE"; }

// The five per-drive encryption flags that the expectation maps below set together, all off, all
// on or all empty.
const char* const kEncryptionFlags[] = {
    ATTR_NAME_LOGICAL_DRIVE_ENCRYPTION_KEYWAIT,       ATTR_NAME_LOGICAL_DRIVE_ENCRYPTION_REKEY_WAIT,
    ATTR_NAME_LOGICAL_DRIVE_ENCRYPTION_REKEY_RUNNING, ATTR_NAME_LOGICAL_DRIVE_ENCRYPTION_ENCODE_WAITING,
    ATTR_NAME_LOGICAL_DRIVE_ENCRYPTION_ENCODE_RUNNING,
};

class LogicalDriveStatus : public VolumeMachine {};

TEST_F(LogicalDriveStatus, EncryptionStateAndFlags)
{
    // Each case pairs a label for SCOPED_TRACE with the drive's extra configuration fields for
    // Raid1, the ctrl0 keys passed to Load, and the attributes the drive must then carry.
    struct Case {
        const char* what;
        std::string fields;
        std::vector<std::pair<std::string, std::string>> keys;
        Attributes expected;
    };
    // Every flag false; this is the base of the encrypted expectation.
    Attributes flagsOff;
    for (const char* name : kEncryptionFlags) {
        flagsOff[name] = Off(name);
    }
    // An encrypted drive with all flags off, data keys neither volatile nor backed up, and a no-op
    // volatile status.
    Attributes encrypted = flagsOff;
    encrypted[ATTR_NAME_LOGICAL_DRIVE_ENCRYPTION] = ATTR_VALUE_LOGICAL_DRIVE_ENCRYPTION_ON;
    encrypted[ATTR_NAME_LOGICAL_DRIVE_ENCRYPTION_DATA_KEYS_VOLATILE] =
        Off(ATTR_NAME_LOGICAL_DRIVE_ENCRYPTION_DATA_KEYS_VOLATILE);
    encrypted[ATTR_NAME_LOGICAL_DRIVE_ENCRYPTION_DATA_KEYS_VOLATILE_BACKUP] =
        Off(ATTR_NAME_LOGICAL_DRIVE_ENCRYPTION_DATA_KEYS_VOLATILE_BACKUP);
    encrypted[ATTR_NAME_LOGICAL_DRIVE_ENCRYPTION_DATA_KEYS_VOLATILE_STATUS] =
        ATTR_VALUE_LOGICAL_DRIVE_ENCRYPTION_DATA_KEYS_VOLATILE_STATUS_NO_OP;
    // With the status reply's valid length cut to 1044, the three data-key attributes are expected
    // empty while encryption and the flags still read as in the encrypted case.
    Attributes shortReply = encrypted;
    shortReply[ATTR_NAME_LOGICAL_DRIVE_ENCRYPTION_DATA_KEYS_VOLATILE] = "";
    shortReply[ATTR_NAME_LOGICAL_DRIVE_ENCRYPTION_DATA_KEYS_VOLATILE_BACKUP] = "";
    shortReply[ATTR_NAME_LOGICAL_DRIVE_ENCRYPTION_DATA_KEYS_VOLATILE_STATUS] = "";
    // dataKeys 13 is expected to read as volatile with a restore in progress, while the backup
    // flag stays off.
    Attributes keysRestoring = encrypted;
    keysRestoring[ATTR_NAME_LOGICAL_DRIVE_ENCRYPTION_DATA_KEYS_VOLATILE] =
        On(ATTR_NAME_LOGICAL_DRIVE_ENCRYPTION_DATA_KEYS_VOLATILE);
    keysRestoring[ATTR_NAME_LOGICAL_DRIVE_ENCRYPTION_DATA_KEYS_VOLATILE_STATUS] =
        ATTR_VALUE_LOGICAL_DRIVE_ENCRYPTION_DATA_KEYS_VOLATILE_STATUS_RESTORE_IN_PROGRESS;
    Attributes allFlags = encrypted;
    for (const char* name : kEncryptionFlags) {
        allFlags[name] = On(name);
    }
    // Encryption and all five flags expected empty; this is what a controller without the
    // encryption keys yields even for "encryption":63.
    Attributes none = {{ATTR_NAME_LOGICAL_DRIVE_ENCRYPTION, ""}};
    for (const char* name : kEncryptionFlags) {
        none[name] = "";
    }
    // "encryption":62 is 63 without its lowest bit; the drive then reads as not encrypted and none
    // of the flags are published.
    Attributes plain = none;
    plain[ATTR_NAME_LOGICAL_DRIVE_ENCRYPTION] = ATTR_VALUE_LOGICAL_DRIVE_ENCRYPTION_OFF;
    // An SSD cache volume with every bit set still reads as encrypted, but its flags are expected
    // empty.
    Attributes cacheVolume = none;
    cacheVolume[ATTR_NAME_LOGICAL_DRIVE_ENCRYPTION] = ATTR_VALUE_LOGICAL_DRIVE_ENCRYPTION_ON;

    const Case cases[] = {
        {"encrypted", R"("encryption":1)", kEncryptingController, encrypted},
        {"encrypted, a reply too short for the data keys", R"("encryption":1,"statusValidLength":1044)",
         kEncryptingController, shortReply},
        {"data keys volatile, restore in progress", R"("encryption":1,"dataKeys":13)", kEncryptingController,
         keysRestoring},
        {"every flag", R"("encryption":63)", kEncryptingController, allFlags},
        {"not encrypted", R"("encryption":62)", kEncryptingController, plain},
        {"an SSD cache volume", R"("encryption":63,"cacheVolume":true)", kEncryptingController, cacheVolume},
        {"a controller without encryption", R"("encryption":63)", {}, none},
    };
    // Load runs once per case with that case's drive and keys, and SCOPED_TRACE tags any failing
    // expectation with the case's label.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Load(Disks(2), {Raid1(c.fields)}, c.keys);
        ExpectAttributes(Volume(0), c.expected);
    }
}

// Multi-domain status and missing drive count appear only under the capable feature pages, while
// media exchange readiness is published in both controller cases.
TEST_F(LogicalDriveStatus, PathMediaExpansionAndMissingDrives)
{
    // The two feature pages that, per the cases below, let the controller report multi-domain
    // status and missing drive counts.
    const std::vector<std::pair<std::string, std::string>> capable = {
        {"featurePages", R"([{"page":5,"subpage":1,"data":"01"},{"page":12,"subpage":1,"data":"00000004"}])"}};
    const struct {
        const char* what;
        std::string fields;
        std::vector<std::pair<std::string, std::string>> keys;
        Attributes expected;
    } cases[] = {
        {"a capable controller, nothing to report", "", capable,
         {{ATTR_NAME_MULTI_DOMAIN_STATUS, ATTR_VALUE_MULTI_DOMAIN_STATUS_OK},
          {ATTR_NAME_MISSING_DRIVE_COUNT, "0"},
          {ATTR_NAME_MEDIA_EXCHANGE_READY, ""},
          {ATTR_NAME_EXPAND_FAILURE, ""}}},
        {"a capable controller, everything to report",
         R"("pathFailure":true,"missingDrives":3,"mediaExchangeReady":true,"expandFailed":true)", capable,
         {{ATTR_NAME_MULTI_DOMAIN_STATUS, ATTR_VALUE_MULTI_DOMAIN_STATUS_PATH_FAILURE},
          {ATTR_NAME_MISSING_DRIVE_COUNT, "3"},
          {ATTR_NAME_MEDIA_EXCHANGE_READY, On(ATTR_NAME_MEDIA_EXCHANGE_READY)},
          {ATTR_NAME_EXPAND_FAILURE, On(ATTR_NAME_EXPAND_FAILURE)}}},
        {"a controller without multiple paths or missing drive counts",
         R"("pathFailure":true,"missingDrives":3,"mediaExchangeReady":true)", {},
         {{ATTR_NAME_MULTI_DOMAIN_STATUS, ""},
          {ATTR_NAME_MISSING_DRIVE_COUNT, ""},
          {ATTR_NAME_MEDIA_EXCHANGE_READY, On(ATTR_NAME_MEDIA_EXCHANGE_READY)}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Load(Disks(2), {Raid1(c.fields)}, c.keys);
        ExpectAttributes(Volume(0), c.expected);
    }
}

// Drive 0 is an ordinary RAID 1; drives 1 and 2 are RAID 0 drives with cache roles 2 and 4.
TEST_F(LogicalDriveStatus, ACachedVolumeUnderAControllerWithoutSsdCaching)
{
    // Drive 2 has a role of neither kind, so no caching association at all.
    ASSERT_NO_FATAL_FAILURE(Load(Disks(6), {Raid1(""), LogicalDrive(1, DataDrives(2, 3), R"({"faultTolerance":0,"cacheRole":2})"),
                                            LogicalDrive(2, DataDrives(4, 5), R"({"faultTolerance":0,"cacheRole":4})")}));
    // Everything after this depends on ctrl0 reporting SSD caching as unsupported.
    ASSERT_TRUE(Controller()->IsAttributeFalse(ATTR_NAME_SSD_CACHING_SUPPORTED));
    EXPECT_EQ(Text(0, ATTR_NAME_STATUS), ATTR_VALUE_STATUS_OK);
    EXPECT_NE(Text(1, ATTR_NAME_CACHING_ASSOCIATION), ATTR_VALUE_CACHING_ASSOCIATION_NONE);
    // Drive 1 has a caching association and is marked unsupported, while drive 0 keeps an OK
    // status.
    EXPECT_EQ(Text(1, ATTR_NAME_STATUS), ATTR_VALUE_STATUS_UNSUPPORTED_ON_THIS_CONTROLLER);
    // Drive 2 has no caching association, yet below it is still marked unsupported, so its cache
    // role alone decides the verdict.
    EXPECT_EQ(Text(2, ATTR_NAME_CACHING_ASSOCIATION), "-");
    EXPECT_EQ(Text(2, ATTR_NAME_STATUS), ATTR_VALUE_STATUS_UNSUPPORTED_ON_THIS_CONTROLLER);
}

TEST_F(LogicalDriveStatus, TheBootVolumesOfTheControllerAreBootTargets)
{
    // These identifiers are the ones LogicalDrive gives drives 0 and 1; drive 2's identifier is
    // named in neither setting.
    const std::string primary = "600508B1001C4D2A0102030405060700";    // logical drive 0
    const std::string secondary = "600508B1001C4D2A0102030405060701";  // logical drive 1
    const std::vector<std::string> drives = {LogicalDrive(0, DataDrives(0, 1)), LogicalDrive(1, DataDrives(2, 3)),
                                             LogicalDrive(2, DataDrives(4, 5))};
    // Boot volumes must be flagged as supported; the settings then name drive 0 as primary and
    // drive 1 as secondary.
    Load(Disks(6), drives,
         {{"flags", kBootVolumesSupported},
          {"settings", R"({"primaryBootVolume":")" + primary + R"(","secondaryBootVolume":")" + secondary + R"("})"}});
    // Guards the premise: if the controller did not publish the primary, the boot target checks
    // would prove nothing.
    ASSERT_EQ(Controller()->GetAttributeText(ATTR_NAME_BOOT_VOLUME_PRIMARY), primary);
    EXPECT_EQ(Text(0, ATTR_NAME_BOOT_TARGET), On(ATTR_NAME_BOOT_TARGET));
    EXPECT_EQ(Text(1, ATTR_NAME_BOOT_TARGET), On(ATTR_NAME_BOOT_TARGET));
    // A drive named by neither setting gets no boot target at all, not a false one.
    EXPECT_EQ(Text(2, ATTR_NAME_BOOT_TARGET), "-");
}

TEST_F(LogicalDriveStatus, ADriveWithoutIdentifierIsNoBootTarget)
{
    // A controller without a secondary boot volume reports zeros for it.
    const std::string unnamed = LogicalDrive(0, DataDrives(0, 1));
    // The secondary boot volume is left unset, so it reads as this all-zero identifier.
    const std::string zeros = "00000000000000000000000000000000";
    std::string drive = unnamed;
    // Overwrites drive 0's generated identifier with the zeros, so the only possible match is
    // against the unset secondary; the primary names an identifier ending AA, which no drive has.
    drive.replace(drive.find("600508B1001C4D2A0102030405060700"), zeros.size(), zeros);
    Load(Disks(2), {drive},
         {{"flags", kBootVolumesSupported}, {"settings", R"({"primaryBootVolume":"600508B1001C4D2A01020304050607AA"})"}});
    // Confirms the secondary attribute exists, so the test does compare the zero identifier
    // against it.
    ASSERT_TRUE(Controller()->HasAttribute(ATTR_NAME_BOOT_VOLUME_SECONDARY));
    EXPECT_EQ(Text(0, ATTR_NAME_BOOT_TARGET), "-");
}

// Each attribute is planted as "earlier" before a direct read; the controller and drive are set up
// so that the read reports none of them, and each must then be removed.
TEST_F(LogicalDriveStatus, NothingAnEarlierReadPublishedSurvivesWhenNoLongerReported)
{
    // A controller without encryption, multiple paths, missing drive counts
    // or a safe full stripe; a parity initialisation that has completed.
    Load(Disks(3), {LogicalDrive(0, DataDrives(0, 2),
                                 R"({"faultTolerance":3,"parityDistributionMode":2,"surfaceStatus":5,"encryption":1})")});
    const DevicePtr drive = Volume(0);
    const char* const earlier[] = {ATTR_NAME_LOGICAL_DRIVE_ENCRYPTION,
                                   ATTR_NAME_LOGICAL_DRIVE_ENCRYPTION_KEYWAIT,
                                   ATTR_NAME_LOGICAL_DRIVE_ENCRYPTION_DATA_KEYS_VOLATILE_STATUS,
                                   ATTR_NAME_MULTI_DOMAIN_STATUS,
                                   ATTR_NAME_MISSING_DRIVE_COUNT,
                                   ATTR_NAME_PARITY_INITIALIZATION_PERCENTAGE,
                                   ATTR_NAME_STRIPE_SIZE_TOO_LARGE_FOR_TRANSFORM};
    for (const char* name : earlier) {
        drive->AddAttribute({name, Core::AttributeValue(std::string("earlier"))});
    }
    // A direct read outside re-enumeration; its returned status must be success before the
    // removals count.
    Operations::ReadLogicalDriveInfo read;
    ASSERT_EQ(read.visit(*drive).GetAttributeText(ATTR_NAME_STATUS), ATTR_VALUE_STATUS_SUCCESS);
    // A completed parity initialisation is the reason the percentage attribute must be gone.
    ASSERT_EQ(Text(0, ATTR_NAME_PARITY_INITIALIZATION_STATUS), ATTR_VALUE_PARITY_INITIALIZATION_STATUS_COMPLETED);
    for (const char* name : earlier) {
        EXPECT_EQ(Text(0, name), "-") << name;
    }
}

// Each case fails one command and lists commands from later in the read that must then never be
// sent: after the configuration read fails, none of the other three; after the status read fails,
// the last two.
TEST_F(LogicalDriveStatus, AFailedReadSendsNothingAfterIt)
{
    const struct {
        const char* what;
        const char* failed;
        std::vector<std::string> notSent;
    } cases[] = {
        {"configuration", "BMIC READ 0x50", {"BMIC READ 0x12", "BMIC READ 0xE5", "BMIC READ 0x70"}},
        {"status", "BMIC READ 0x12", {"BMIC READ 0xE5", "BMIC READ 0x70"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // An erasing drive, so that a successful read would publish erase status; the assertion
        // below confirms it loaded that way.
        Load(Disks(2), {Raid1(R"("erasing":true,"eraseState":2)")});
        const DevicePtr drive = Volume(0);
        ASSERT_EQ(drive->GetAttributeText(ATTR_NAME_STATUS), ATTR_VALUE_STATUS_ERASE_IN_PROGRESS);
        // Clearing the request log makes Sent() list only the commands of the read below.
        plat::test::requestLog().clear();
        FailCtrl0Command(c.failed);
        Operations::ReadLogicalDriveInfo read;
        const Core::OperationReturn result = read.visit(*drive);
        EXPECT_NE(result.GetAttributeText(ATTR_NAME_STATUS), ATTR_VALUE_STATUS_SUCCESS);
        const std::vector<std::string> sent = Sent();
        // The failing command must itself have been sent, or the absence of the later ones would
        // prove nothing.
        EXPECT_NE(std::find(sent.begin(), sent.end(), c.failed), sent.end());
        for (const std::string& command : c.notSent) {
            EXPECT_EQ(std::find(sent.begin(), sent.end(), command), sent.end()) << command;
        }
        // Even though the loaded drive was erasing, after a failed read it carries neither a boot
        // target nor an erase status.
        EXPECT_FALSE(drive->HasAttribute(ATTR_NAME_BOOT_TARGET));
        EXPECT_FALSE(drive->HasAttribute(ATTR_NAME_ERASE_STATUS));
    }
}

}  // namespace
