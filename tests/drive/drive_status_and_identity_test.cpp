// A physical drive's status, type overrides, interface and identity as one
// re-enumeration of ctrl0 leaves them, each drive reporting what its
// description's report gives through the controller's IDENTIFY PHYSICAL DRIVE.

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "reported_drive_machine.h"
#include "velk/operations/identity/CapabilityMaskSwitches.h"
#include "velk/operations/identity/MinimumGoodFirmwareRow.h"

namespace {

using drivetest::DevicePtr;
using drivetest::DriveVisit;
using drivetest::ReportedDisk;
using TextMap = std::map<std::string, std::string>;

// A disk of ctrl0 with its own identity fields (`identity` members and
// further disk members) and report.
std::string DiskWith(unsigned number, const std::string& vendor, const std::string& product,
                     const std::string& revision, const std::string& report, const std::string& more = "")
{
    // The disk number in decimal, shared by the disk's name, its number and its serial, so disk 2
    // is named ctrl0disk2 with serial SER2.
    const std::string n = std::to_string(number);
    // `more` is pasted raw inside the disk object after the report, so any text passed there must
    // begin with a comma. The naa ends with the number passed through raidtest::Hex(number, 2),
    // which keeps each disk's identifier distinct.
    return R"({"name":"ctrl0disk)" + n + R"(","number":)" + n + R"(,"kind":"scsiDisk","identity":{"vendor":")" +
           vendor + R"(","product":")" + product + R"(","revision":")" + revision + R"(","serial":"SER)" + n +
           R"(","naa":"5000C50000AB00)" + raidtest::Hex(number, 2) + R"("},"report":)" + report + more + "}";
}

// Fixture over ReportedDrives that adds a direct re-read of one drive and puts back the global
// switch one of these tests turns on.
class DriveStatusAndIdentity : public drivetest::ReportedDrives {
protected:
    void TearDown() override
    {
        // ReadDriveControllerInfoSwitch is a global that
        // TheCreatingControllerIsReadOnlyWhileTheSwitchIsOn sets to 1. Resetting it here, before
        // the base teardown, keeps the switch from reaching any later test, whether or not that
        // test passed.
        Operations::ReadDriveControllerInfoSwitch = 0;
        ReportedDrives::TearDown();
    }

    // Reads the drive again, as performing the operation on it does.
    static void ReadAgain(const DevicePtr& device)
    {
        Operations::ReadPhysicalDriveInfo read;
        // A dynamic_cast to a reference throws std::bad_cast when the device is no
        // Schema::PhysicalDrive, so a wrong device fails the test instead of being read as a
        // drive.
        const Core::OperationReturn result = read.visit(dynamic_cast<Schema::PhysicalDrive&>(*device));
        EXPECT_TRUE(result.IsSuccess());
    }
};

// Each case is one disk of ctrl0, numbered by its index. The test checks the drive's status,
// whether the ZMX support attribute is present and what it says, and whether the drive type is
// overridden as unsupported for RAID.
TEST_F(DriveStatusAndIdentity, TheStatusFollowsStateConditionWearSupportAndTheIdentifyOutcome)
{
    struct Case {
        const char* what;
        const char* report;
        const char* status;
        // Only the first character is tested for emptiness, and a non-empty code is turned into a
        // number with std::stoi.
        const char* support;    // ATTR_NAME_ZMX_SUPPORT, empty when absent
        bool unsupportedForRaid;
        // A transient case's disk number is added to the logical drive's originalData but not to
        // its data.
        bool transient = false;  // a data drive of the configuration its logical drive is transformed from
        const char* more = "";   // further members of the disk's description
    };
    // Shared by the three erase cases: no state bit with an erase flagged. Only their sanitize
    // eraseState member differs.
    const char* const erasing = R"({"stateFlags":0,"extendedFlags":["eraseInProgress"]})";
    const Case cases[] = {
        {"healthy", "{}", ATTR_VALUE_STATUS_OK, "", false},
        {"state bit 1 only", R"({"stateFlags":2})", ATTR_VALUE_STATUS_OK, "", false},
        {"no state bit", R"({"stateFlags":0})", ATTR_VALUE_STATUS_FAILED, "", false},
        {"no state bit, predictive spare activation", R"({"stateFlags":0,"lastFailureReason":55})",
         ATTR_VALUE_STATUS_FAILED_DUE_TO_PSA, "", false},
        {"wear-out trip with valid wear information", R"({"extendedFlags":["wearOutTrip","wearInformationValid"]})",
         ATTR_VALUE_STATUS_PREDICTIVE_FAILURE, "", false},
        {"wear-out trip alone", R"({"extendedFlags":["wearOutTrip"]})", ATTR_VALUE_STATUS_OK, "", false},
        {"support code 3", R"({"supportCode":3})", ATTR_VALUE_STATUS_NOT_SUPPORTED, "3", false},
        {"support code 6", R"({"supportCode":6})", ATTR_VALUE_STATUS_OK, "6", true},
        {"support code 7", R"({"supportCode":7})", ATTR_VALUE_STATUS_OK, "7", true},
        {"conditions 0 and 2 with 1", R"({"conditionFlags":7})", ATTR_VALUE_STATUS_PREDICTIVE_FAILURE, "", false},
        {"conditions 0 and 2 alone", R"({"conditionFlags":5})", ATTR_VALUE_STATUS_OK, "", false},
        {"conditions 1 and 3 alone", R"({"conditionFlags":10})", ATTR_VALUE_STATUS_OK, "", false},
        {"identify failed, reply moved", R"({"identifyFails":true,"lastFailureReason":55})",
         ATTR_VALUE_STATUS_FAILED_DUE_TO_PSA, "", false},
        {"identify failed", R"({"identifyFails":true,"lastFailureReason":1})", ATTR_VALUE_STATUS_FAILED, "", false},
        {"a transient data drive", "{}", ATTR_VALUE_STATUS_TRANSIENT_DATA_DRIVE, "", false, true},
        {"a transient data drive with support code 6", R"({"supportCode":6})",
         ATTR_VALUE_STATUS_TRANSIENT_DATA_DRIVE, "6", true, true},
        {"a transient data drive with support code 3", R"({"supportCode":3})", ATTR_VALUE_STATUS_NOT_SUPPORTED, "3",
         false, true},
        // An erase keeps a failed state from deciding: the controller's
        // erase-state word for the drive does.
        {"no state bit, an erase in progress", erasing, ATTR_VALUE_STATUS_ERASE_IN_PROGRESS, "", false},
        {"no state bit, the erase failed", erasing, ATTR_VALUE_STATUS_ERASE_FAILED, "", false, false,
         R"(,"sanitize":{"eraseState":4})"},
        {"no state bit, the erase completed", erasing, ATTR_VALUE_STATUS_ERASE_COMPLETED, "", false, false,
         R"(,"sanitize":{"eraseState":3})"},
        {"a healthy drive queued for an erase", R"({"extendedFlags":["eraseInProgress"]})",
         ATTR_VALUE_STATUS_QUEUED_FOR_ERASE, "", false, false, R"(,"sanitize":{"eraseState":1})"},
    };
    // One more disk holds the logical drive, transformed from it and the
    // transient drives.
    std::vector<std::string> disks;
    // The holding disk takes the first number after the cases. With the 21 cases above it is disk
    // 21, and originalData starts with "21".
    const std::string holder = std::to_string(std::size(cases));
    std::string original = holder;
    for (unsigned i = 0; i < std::size(cases); ++i) {
        disks.push_back(ReportedDisk(i, cases[i].report, cases[i].more));
        // For the transient cases at indexes 14, 15 and 16, original ends up as "21,14,15,16".
        original += cases[i].transient ? "," + std::to_string(i) : "";
    }
    // The holding disk has an empty report and is not checked itself.
    disks.push_back(ReportedDisk(static_cast<unsigned>(std::size(cases)), "{}"));
    // Logical drive 0 has data [21] and originalData [21,14,15,16]. Only drives in originalData
    // and not in data can read as transient.
    Load(disks, {raidtest::LogicalDrive(0, R"({"data":[)" + holder + R"(],"originalData":[)" + original + "]}")});
    for (unsigned i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].what);
        const DevicePtr drive = Drive(i);
        // ASSERT ends the test before a missing drive is dereferenced below.
        ASSERT_TRUE(drive);
        EXPECT_EQ(drive->GetAttributeText(ATTR_NAME_STATUS), cases[i].status);
        EXPECT_EQ(drive->HasAttribute(ATTR_NAME_ZMX_SUPPORT), *cases[i].support != '\0');
        if (*cases[i].support != '\0') {
            // The expected text comes from ZmxSupportText of the numeric code, so the test does
            // not depend on the wording of the text table.
            EXPECT_EQ(drive->GetAttributeText(ATTR_NAME_ZMX_SUPPORT),
                      Schema::PhysicalDrive::ZmxSupportText(static_cast<uint8_t>(std::stoi(cases[i].support))));
        }
        // Among the cases, only support codes 6 and 7 expect the override, transient or not.
        EXPECT_EQ(drive->HasAttributeValue(ATTR_NAME_DRIVE_TYPE, ATTR_VALUE_DRIVE_TYPE_UNSUPPORTED_FOR_RAID),
                  cases[i].unsupportedForRaid);
    }
}

// A drive that reports no blocks (a count no described drive has) and is
// otherwise healthy.
TEST_F(DriveStatusAndIdentity, AHealthyDriveWithoutBlocksHasNoValidSize)
{
    // One disk with an empty report and no logical drives.
    Load({ReportedDisk(0, "{}")}, {});
    DriveVisit visit = Identify(Drive(0));
    // The derivation below needs an identified visit. Without one, the loop would test a different
    // path.
    ASSERT_TRUE(visit.identified);
    for (const auto& [blocks, status] : {std::pair<uint64_t, const char*>{0, ATTR_VALUE_STATUS_SIZE_NOT_VALID},
                                         std::pair<uint64_t, const char*>{1, ATTR_VALUE_STATUS_OK}}) {
        // Only the block count in the visit is changed, and only the status derivation is run
        // again, so no other step can replace the count.
        visit.blockCount = blocks;
        Operations::ReadPhysicalDriveInfo::DeriveDriveStatus(visit);
        // With 0 blocks the expected status is size-not-valid. With 1 block it is OK, so a single
        // block already counts as a valid size.
        EXPECT_EQ(Drive(0)->GetAttributeText(ATTR_NAME_STATUS), status) << blocks;
    }
}

TEST_F(DriveStatusAndIdentity, OddBlockSizesAndShingledRecordingKeepAUsableDriveOutOfArrays)
{
    // Disk 0 is healthy with 4096-byte blocks, disk 1 is host-managed shingled, disk 2 is plain as
    // a baseline, and disk 3 has 4096-byte blocks with support code 3.
    Load({ReportedDisk(0, "{}", R"(,"blockLength":4096)"), ReportedDisk(1, R"({"shingled":["hostManaged"]})"),
          ReportedDisk(2, "{}"), ReportedDisk(3, R"({"supportCode":3})", R"(,"blockLength":4096)")},
         {});
    // The status stays OK while the drive type is overridden, so an odd block size alone does not
    // fail the drive.
    EXPECT_EQ(Texts(Drive(0), {ATTR_NAME_STATUS, ATTR_NAME_BLOCK_SIZE, ATTR_NAME_DRIVE_TYPE}),
              (TextMap{{ATTR_NAME_STATUS, ATTR_VALUE_STATUS_OK},
                     {ATTR_NAME_BLOCK_SIZE, "4096"},
                     {ATTR_NAME_DRIVE_TYPE, ATTR_VALUE_DRIVE_TYPE_UNSUPPORTED_FOR_RAID}}));
    EXPECT_EQ(Drive(1)->GetAttributeText(ATTR_NAME_DRIVE_TYPE), ATTR_VALUE_DRIVE_TYPE_UNSUPPORTED_FOR_RAID);
    EXPECT_NE(Drive(2)->GetAttributeText(ATTR_NAME_DRIVE_TYPE), ATTR_VALUE_DRIVE_TYPE_UNSUPPORTED_FOR_RAID);
    // Only a supported drive is overridden for its block size.
    EXPECT_NE(Drive(3)->GetAttributeText(ATTR_NAME_DRIVE_TYPE), ATTR_VALUE_DRIVE_TYPE_UNSUPPORTED_FOR_RAID);
}

TEST_F(DriveStatusAndIdentity, InterfaceProtocolMediaAndRotationFollowTheProtocolAndTheMedium)
{
    // Disk 3 is written by hand as a sataDisk with an ata member, because ReportedDisk describes a
    // SCSI disk.
    const std::string sataSsd =
        R"({"name":"ctrl0disk3","number":3,"kind":"sataDisk","ata":{"model":"SIMSATA SSD","serial":"SATA3",)"
        R"("firmware":"S100","solidState":true}})";
    Load({ReportedDisk(0, "{}", R"(,"rotationRate":15000)"), ReportedDisk(1, R"({"solidState":true})"),
          ReportedDisk(2, R"({"interfaceCode":9})"), sataSsd, ReportedDisk(4, R"({"rotationalSpeed":7199})"),
          ReportedDisk(5, R"({"rotationalSpeed":15050})"), ReportedDisk(6, R"({"shingled":["hostAware","driveManaged"]})")},
         {});
    const std::vector<std::string> names = {ATTR_NAME_INTERFACE, ATTR_NAME_PROTOCOL, ATTR_NAME_MEDIA_TYPE,
                                            ATTR_NAME_ROTATIONAL_SPEED};
    // A rotation rate with no solid-state flag reads as a SAS hard disk, and the rate is published
    // as given.
    EXPECT_EQ(Texts(Drive(0), names), (TextMap{{ATTR_NAME_INTERFACE, ATTR_VALUE_INTERFACE_SAS},
                                             {ATTR_NAME_PROTOCOL, ATTR_VALUE_PROTOCOL_SAS},
                                             {ATTR_NAME_MEDIA_TYPE, ATTR_VALUE_MEDIA_TYPE_HDD},
                                             {ATTR_NAME_ROTATIONAL_SPEED, "15000"}}));
    // A solid-state SAS disk publishes an empty rotational speed.
    EXPECT_EQ(Texts(Drive(1), names), (TextMap{{ATTR_NAME_INTERFACE, ATTR_VALUE_INTERFACE_SAS_SSD},
                                             {ATTR_NAME_PROTOCOL, ATTR_VALUE_PROTOCOL_SAS},
                                             {ATTR_NAME_MEDIA_TYPE, ATTR_VALUE_MEDIA_TYPE_SSD},
                                             {ATTR_NAME_ROTATIONAL_SPEED, ""}}));
    // Interface code 9 leaves the interface unknown but still gives the NVMe protocol and
    // solid-state media.
    EXPECT_EQ(Texts(Drive(2), names), (TextMap{{ATTR_NAME_INTERFACE, ATTR_VALUE_INTERFACE_UNKNOWN},
                                             {ATTR_NAME_PROTOCOL, ATTR_VALUE_PROTOCOL_NVME},
                                             {ATTR_NAME_MEDIA_TYPE, ATTR_VALUE_MEDIA_TYPE_SSD},
                                             {ATTR_NAME_ROTATIONAL_SPEED, ""}}));
    // A solid-state SATA drive reads as one through the controller.
    EXPECT_EQ(Texts(Drive(3), names), (TextMap{{ATTR_NAME_INTERFACE, ATTR_VALUE_INTERFACE_SATA_SSD},
                                             {ATTR_NAME_PROTOCOL, ATTR_VALUE_PROTOCOL_SATA},
                                             {ATTR_NAME_MEDIA_TYPE, ATTR_VALUE_MEDIA_TYPE_SSD},
                                             {ATTR_NAME_ROTATIONAL_SPEED, ""}}));
    // A reported 7199 is published as 7200 and 15050 as 15100, so the rotational speed is not
    // taken as reported.
    EXPECT_EQ(Drive(4)->GetAttributeText(ATTR_NAME_ROTATIONAL_SPEED), "7200");
    EXPECT_EQ(Drive(5)->GetAttributeText(ATTR_NAME_ROTATIONAL_SPEED), "15100");
    // A drive listing both host-aware and drive-managed recording is expected as host-aware. Drive
    // 0, with no shingled member, expects the none value.
    EXPECT_EQ(Drive(6)->GetAttributeText(ATTR_NAME_SHINGLED_MAGNETIC_RECORDING_SUPPORT),
              ATTR_VALUE_SHINGLED_MAGNETIC_RECORDING_SUPPORT_HA);
    EXPECT_EQ(Drive(0)->GetAttributeText(ATTR_NAME_SHINGLED_MAGNETIC_RECORDING_SUPPORT),
              ATTR_VALUE_SHINGLED_MAGNETIC_RECORDING_SUPPORT_NONE);
}

// One drive per WRITE BUFFER mode, each reporting its bit alone, and one
// reporting none: each drive shows its own mode and no other.
TEST_F(DriveStatusAndIdentity, EachWriteBufferModeIsPresentOnlyWhileTheDriveReportsIt)
{
    struct Mode {
        // The mode as its hex text in the report's writeBufferModes list.
        const char* reported;
        const char* name;
        // The flag text expected when the drive shows the mode.
        const char* value;
    };
    const Mode modes[] = {
        {"0D", ATTR_NAME_DRIVE_SUPPORTS_WRITE_BUFFER_MODE_D, "ATTR_VALUE_DRIVE_SUPPORTS_WRITE_BUFFER_MODE_D_TRUE"},
        {"0E", ATTR_NAME_DRIVE_SUPPORTS_WRITE_BUFFER_MODE_E, "ATTR_VALUE_DRIVE_SUPPORTS_WRITE_BUFFER_MODE_E_TRUE"},
        {"07", ATTR_NAME_DRIVE_SUPPORTS_WRITE_BUFFER_MODE_7, "ATTR_VALUE_DRIVE_SUPPORTS_WRITE_BUFFER_MODE_7_TRUE"},
        {"05", ATTR_NAME_DRIVE_SUPPORTS_WRITE_BUFFER_MODE_5, "ATTR_VALUE_DRIVE_SUPPORTS_WRITE_BUFFER_MODE_5_TRUE"},
    };
    // None is both the count of modes (4) and the disk number of the drive that reports no mode.
    const unsigned none = static_cast<unsigned>(std::size(modes));
    std::vector<std::string> disks;
    std::vector<std::string> names;
    for (unsigned i = 0; i < none; ++i) {
        // For example, disk 0 gets {"writeBufferModes":["0D"]}.
        disks.push_back(ReportedDisk(i, std::string(R"({"writeBufferModes":[")") + modes[i].reported + "\"]}"));
        names.push_back(modes[i].name);
    }
    disks.push_back(ReportedDisk(none, "{}"));
    Load(disks, {});
    // Uses `<=` so the no-mode disk is checked too, expecting every mode as empty text.
    for (unsigned i = 0; i <= none; ++i) {
        SCOPED_TRACE(i < none ? modes[i].reported : "no mode");
        const DevicePtr drive = Drive(i);
        ASSERT_TRUE(drive);
        TextMap expected;
        for (unsigned m = 0; m < none; ++m) {
            // Every mode name is in the expected map, so a mode shown on the wrong drive fails the
            // comparison.
            expected[modes[m].name] = m == i ? modes[m].value : "";
        }
        EXPECT_EQ(Texts(drive, names), expected);
    }
    // A mode from an earlier read goes once the drive no longer reports it.
    const DevicePtr drive = Drive(none);
    ASSERT_TRUE(drive);
    // Publishes mode 7 on the no-mode drive by hand, as an earlier read would have, before the
    // drive is read again.
    Operations::PublishFlag(*drive, ATTR_NAME_DRIVE_SUPPORTS_WRITE_BUFFER_MODE_7, true);
    ReadAgain(drive);
    EXPECT_FALSE(drive->HasAttribute(ATTR_NAME_DRIVE_SUPPORTS_WRITE_BUFFER_MODE_7));
}

TEST_F(DriveStatusAndIdentity, IdentityTextsSizesAndFlagsAsTheControllerReportsThem)
{
    // Disk 0 gathers the report members behind the identity texts. Disks 1 to 3 differ only in
    // interface code and queuing flags.
    Load({ReportedDisk(0,
                       R"({"risBlocks":2048,"stamped":true,"lastFailureReason":0,"uniqueId":"00112233445566778899AABBCCDDEEFF",)"
                       R"("extendedFlags":["unsupportedConfiguration"]})",
                       R"(,"blocks":3000000,"physicalBlockExponent":3)"),
          ReportedDisk(1, R"({"interfaceCode":1,"ncqCapable":true})"),
          ReportedDisk(2, R"({"interfaceCode":1,"ncqEnabled":true})"),
          ReportedDisk(3, R"({"ncqCapable":true,"ncqEnabled":true})")},
         {});
    const DevicePtr drive = Drive(0);
    // The texts keep their fixed-width padding: the model is 19 characters plus 21 spaces (40),
    // the serial 9 plus 31 (40), and the firmware 4 plus 4 (8). The native block size 4096 is the
    // 512-byte block times 2 to the physicalBlockExponent 3.
    EXPECT_EQ(Texts(drive, {ATTR_NAME_TOTAL_BLOCKS, ATTR_NAME_RIS_BLOCKS, ATTR_NAME_BLOCK_SIZE,
                            ATTR_NAME_NATIVE_BLOCK_SIZE, ATTR_NAME_DRIVE_MODEL, ATTR_NAME_SERIAL_NUMBER,
                            ATTR_NAME_FIRMWARE_REVISION, ATTR_NAME_WWID, ATTR_NAME_STAMPED, ATTR_NAME_PHY_COUNT,
                            ATTR_NAME_DRIVE_UNIQUE_ID, ATTR_NAME_UNSUPPORTED_CONFIG_MEMBER,
                            ATTR_NAME_DRIVE_REQUIRES_FW_UPDATE, ATTR_NAME_MIN_GOOD_FIRMWARE_REVISION}),
              (TextMap{{ATTR_NAME_TOTAL_BLOCKS, "3000000"},
                     {ATTR_NAME_RIS_BLOCKS, "2048"},
                     {ATTR_NAME_BLOCK_SIZE, "512"},
                     {ATTR_NAME_NATIVE_BLOCK_SIZE, "4096"},
                     {ATTR_NAME_DRIVE_MODEL, "SIMVEND SIMSAS 1200" + std::string(21, ' ')},
                     {ATTR_NAME_SERIAL_NUMBER, "REPORTED0" + std::string(31, ' ')},
                     {ATTR_NAME_FIRMWARE_REVISION, "A100    "},
                     {ATTR_NAME_WWID, "5000C50000AB0000"},
                     {ATTR_NAME_STAMPED, ATTR_VALUE_STAMPED_YES},
                     {ATTR_NAME_PHY_COUNT, "0"},
                     {ATTR_NAME_DRIVE_UNIQUE_ID, "00112233445566778899AABBCCDDEEFF"},
                     {ATTR_NAME_UNSUPPORTED_CONFIG_MEMBER, "ATTR_VALUE_UNSUPPORTED_CONFIG_MEMBER_TRUE"},
                     {ATTR_NAME_DRIVE_REQUIRES_FW_UPDATE, "ATTR_VALUE_DRIVE_REQUIRES_FW_UPDATE_FALSE"},
                     {ATTR_NAME_MIN_GOOD_FIRMWARE_REVISION, ""}}));
    // Compared against LastFailureReasonText(0), so the test does not rest on the wording of
    // reason 0.
    EXPECT_EQ(drive->GetAttributeText(ATTR_NAME_LAST_FAILURE_REASON), Schema::PhysicalDrive::LastFailureReasonText(0));
    // Command queuing is a SATA drive's; enabled is told only when capable.
    const std::vector<std::string> ncq = {ATTR_NAME_NCQ_CAPABLE, ATTR_NAME_NCQ_ENABLED};
    // Drive 1 has interface code 1 and is capable but not enabled, so enabled is published as
    // false.
    EXPECT_EQ(Texts(Drive(1), ncq), (TextMap{{ATTR_NAME_NCQ_CAPABLE, "ATTR_VALUE_NCQ_CAPABLE_TRUE"},
                                           {ATTR_NAME_NCQ_ENABLED, "ATTR_VALUE_NCQ_ENABLED_FALSE"}}));
    // Enabled without capable gives capable false and no enabled text.
    EXPECT_EQ(Texts(Drive(2), ncq),
              (TextMap{{ATTR_NAME_NCQ_CAPABLE, "ATTR_VALUE_NCQ_CAPABLE_FALSE"}, {ATTR_NAME_NCQ_ENABLED, ""}}));
    // Without interface code 1 neither flag is published, even with both reported.
    EXPECT_EQ(Texts(Drive(3), ncq), (TextMap{{ATTR_NAME_NCQ_CAPABLE, ""}, {ATTR_NAME_NCQ_ENABLED, ""}}));
}

TEST_F(DriveStatusAndIdentity, TheMinimumGoodFirmwareIsComparedByteByByte)
{
    struct Case {
        const char* what;
        std::string vendor, product, revision, report;
        // The minimum expected in the published attribute. It can differ from what the report
        // names.
        const char* minimum;  // empty: none published
        bool requiresUpdate;
    };
    const std::string vendor = "ATA";
    // Keeps the model text after its first eight characters. The cases pair it with vendor ATA to
    // match the known model.
    const std::string product = std::string(Operations::MinimumGoodFirmwareModel).substr(8);
    // "No version parsing" shows the byte comparison: 'X','Q','G' match, then '6' is above '1', so
    // XQG6 is not below XQG10 and needs no update. For the known model, XQG2 expects minimum XQG6
    // while XQG4 publishes none. The same product under another vendor publishes nothing.
    const Case cases[] = {
        {"named minimum above the revision", "SIMVEND", "SIMSAS 1200", "XQG6", R"({"minimumFirmware":"XQG7"})", "XQG7",
         true},
        {"revision equal to the minimum", "SIMVEND", "SIMSAS 1200", "XQG6", R"({"minimumFirmware":"XQG6"})", "XQG6",
         false},
        {"no version parsing", "SIMVEND", "SIMSAS 1200", "XQG6", R"({"minimumFirmware":"XQG10"})", "XQG10", false},
        {"the known model's early revision", vendor, product, "XQG2", "{}", "XQG6", true},
        {"the known model's later revision", vendor, product, "XQG4", "{}", "", false},
        {"another model's early revision", "SIMVEND", product, "XQG2", "{}", "", false},
    };
    std::vector<std::string> disks;
    for (unsigned i = 0; i < std::size(cases); ++i) {
        // DiskWith numbers each disk by its case index, so Drive(i) is case i.
        disks.push_back(DiskWith(i, cases[i].vendor, cases[i].product, cases[i].revision, cases[i].report));
    }
    Load(disks, {});
    for (unsigned i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].what);
        // FlagValue gives the expected flag text for the case's boolean, for false as well as
        // true.
        EXPECT_EQ(Texts(Drive(i), {ATTR_NAME_MIN_GOOD_FIRMWARE_REVISION, ATTR_NAME_DRIVE_REQUIRES_FW_UPDATE}),
                  (TextMap{{ATTR_NAME_MIN_GOOD_FIRMWARE_REVISION, cases[i].minimum},
                         {ATTR_NAME_DRIVE_REQUIRES_FW_UPDATE,
                          Operations::FlagValue(ATTR_NAME_DRIVE_REQUIRES_FW_UPDATE, cases[i].requiresUpdate)}}));
    }
}

TEST_F(DriveStatusAndIdentity, LargeDrivesTakeTheWholeBlockCountOnlyBehindAControllerThatSupportsThem)
{
    // 8589934592 is 2^33 blocks, beyond what 32 bits can count.
    Load({ReportedDisk(0, "{}", R"(,"blocks":8589934592)")}, {});
    const DevicePtr drive = Drive(0);
    const DevicePtr controller = Controller();
    // Each pass republishes the controller flag and reads the drive again, so false runs first and
    // true second on the same drive.
    for (const bool supported : {false, true}) {
        SCOPED_TRACE(supported ? "supported" : "not supported");
        Operations::PublishFlag(*controller, ATTR_NAME_GREATER_THAN_2TIB_PHYSICAL_DRIVES_SUPPORTED, supported);
        ReadAgain(drive);
        // Without controller support the count is held at 4294967295, which is 2^32 − 1.
        EXPECT_EQ(drive->GetAttributeText(ATTR_NAME_TOTAL_BLOCKS), supported ? "8589934592" : "4294967295");
        // The held count still leaves the drive OK.
        EXPECT_EQ(drive->GetAttributeText(ATTR_NAME_STATUS), ATTR_VALUE_STATUS_OK);
    }
}

TEST_F(DriveStatusAndIdentity, EitherBootVolumeOfTheControllerMakesTheDriveItsBootTarget)
{
    const char* const id = "00112233445566778899AABBCCDDEEFF";
    Load({ReportedDisk(0, std::string(R"({"uniqueId":")") + id + "\"}"), ReportedDisk(1, "{}")}, {});
    const DevicePtr drive = Drive(0);
    const DevicePtr controller = Controller();
    struct Case {
        const char* primary;
        const char* secondary;  // null: absent
        bool target;
    };
    // Cases: the primary matches; the secondary matches; the secondary is present but empty; the
    // primary differs only in its last character.
    const Case cases[] = {{id, nullptr, true},
                          {"600508B1001C4D2A0102030405060708", id, true},
                          {"600508B1001C4D2A0102030405060708", "", false},
                          {"00112233445566778899AABBCCDDEEF0", nullptr, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.primary) + " / " + (c.secondary ? c.secondary : "(none)"));
        controller->AddAttribute(Common::pair<std::string, Core::AttributeValue>(ATTR_NAME_BOOT_VOLUME_PRIMARY,
                                                                                 Core::AttributeValue(c.primary)));
        // The secondary is removed before each case, so a case without one does not keep the
        // previous case's value.
        controller->RemoveAttribute(ATTR_NAME_BOOT_VOLUME_SECONDARY);
        if (c.secondary != nullptr) {
            controller->AddAttribute(Common::pair<std::string, Core::AttributeValue>(
                ATTR_NAME_BOOT_VOLUME_SECONDARY, Core::AttributeValue(c.secondary)));
        }
        ReadAgain(drive);
        // A drive that is not the target is expected to show empty text.
        EXPECT_EQ(drive->GetAttributeText(ATTR_NAME_BOOT_TARGET), c.target ? "ATTR_VALUE_BOOT_TARGET_TRUE" : "");
    }
    // A drive without a unique id is no boot target.
    ReadAgain(Drive(1));
    // Disk 1's report gives no uniqueId.
    EXPECT_FALSE(Drive(1)->HasAttribute(ATTR_NAME_BOOT_TARGET));
}

TEST_F(DriveStatusAndIdentity, TheCreatingControllerIsReadOnlyWhileTheSwitchIsOn)
{
    // The report places reserved information at block 1000 for 16 blocks.
    Load({ReportedDisk(0, R"({"risStart":1000,"risBlocks":16})")}, {});
    const DevicePtr drive = Drive(0);
    // With the switch off, the load publishes no RIS validity at all.
    EXPECT_FALSE(drive->HasAttribute(ATTR_NAME_RIS_VALID));
    // This is a global. The fixture's TearDown sets it back to 0.
    Operations::ReadDriveControllerInfoSwitch = 1;
    ReadAgain(drive);
    // The disk holds no reserved information where the controller says.
    EXPECT_EQ(Texts(drive, {ATTR_NAME_RIS_VALID, ATTR_NAME_CREATING_CONTROLLER_SERIAL_NUMBER}),
              (TextMap{{ATTR_NAME_RIS_VALID, ATTR_VALUE_RIS_VALID_FALSE},
                     {ATTR_NAME_CREATING_CONTROLLER_SERIAL_NUMBER, ""}}));
}

}  // namespace
