// The physical-drive read's sanitize steps on drives of a simulated
// controller: the sanitize methods and times the drive offers, an erase's
// progress read from the drive itself or from the controller, and the order
// in which a sanitize object lets go of the devices it holds.

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "drive_visit.h"
#include "schema/drive_machine.h"
#include "velk/commands/Sanitize.h"
#include "velk/operations/controller/FlagAttribute.h"
#include "velk/schema/SchemaAttributes.h"

namespace {

using namespace schematest;
using drivetest::BeginVisit;
using drivetest::DriveVisit;
using Operations::ReadPhysicalDriveInfo;
using Found = std::map<std::string, std::string>;
using Kind = sim::SanitizeState::Kind;

// The attributes PublishSanitizeSupport may write; comparing against this list checks both which
// ones appear and their values.
const std::vector<const char*> kSanitizeAttributes = {
    ATTR_NAME_SANITIZE_WHITELISTED_DRIVE,
    ATTR_NAME_SANITIZE_ERASE_SUPPORTED,
    ATTR_NAME_SANITIZE_METHOD_CRYPTO_SCRAMBLE_SUPPORTED,
    ATTR_NAME_SANITIZE_METHOD_BLOCK_ERASE_SUPPORTED,
    ATTR_NAME_SANITIZE_METHOD_OVERWRITE_SUPPORTED,
    ATTR_NAME_SANITIZE_UNRESTRICTED_SUPPORTED,
    ATTR_NAME_SANITIZE_ESTIMATED_TIME,
    ATTR_NAME_SANITIZE_CRYPTO_SCRAMBLE_ESTIMATED_TIME,
};

// STATUS is included so the tests also see when an erase step changes or keeps the drive's general
// status.
const std::vector<const char*> kEraseAttributes = {
    ATTR_NAME_SANITIZE_ERASE_RUNNING, ATTR_NAME_STATUS,       ATTR_NAME_ERASE_STATUS,
    ATTR_NAME_ERASE_PATTERN,          ATTR_NAME_ERASE_PERCENT_COMPLETE,
};

// Collects only attributes that exist, so an expected map lists exactly those that must be present
// and an empty map means none were written.
Found Attributes(const Core::Device& drive, const std::vector<const char*>& names)
{
    Found found;
    for (const char* name : names) {
        if (drive.HasAttribute(name)) {
            found[name] = drive.GetAttributeText(name);
        }
    }
    return found;
}

// Builds the expected text through Operations::FlagValue, so expectations do not spell out how a
// flag's value is written.
std::string Flag(const char* name, bool value)
{
    return Operations::FlagValue(name, value);
}

class DriveSanitize : public DriveMachine {
protected:
    // Every test starts with the BREVINO firmware family; the last case of TheDriveIsNotAsked
    // shows that another family stops the drive from being asked.
    void SetUp() override
    {
        DriveMachine::SetUp();
        Family(ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_BREVINO);
    }

    // Adds the family attribute on root_; TheDriveIsNotAsked calls it again on every case.
    void Family(const char* family)
    {
        root_->AddAttribute(Attribute(ATTR_NAME_CONTROLLER_FIRMWARE_FAMILY, family));
    }

    // Publishes the controller's sanitize support flag; the tests show that when it is true the
    // drive itself is never asked about an erase.
    void ControllerSanitizes(bool value)
    {
        Operations::PublishFlag(*root_, ATTR_NAME_CONTROLLER_SANITIZE_SUPPORTED, value);
    }

    Schema::PhysicalDrive& Sas(uint16_t number, const sim::ScsiDiskSettings& settings,
                               const sim::CissDriveReport& report = {})
    {
        // The drive is built with the given controller report, which carries the sanitize flags
        // and times or the erase word a test needs.
        Schema::PhysicalDrive& drive =
            addDrive(number, sim::CissDeviceType::SasDrive, std::make_shared<sim::ScsiDisk>("sas", settings), report);
        // Every drive made here starts as SAS; a test that needs another interface adds the
        // attribute again afterwards.
        drive.AddAttribute(Attribute(ATTR_NAME_INTERFACE, ATTR_VALUE_INTERFACE_SAS));
        return drive;
    }

    // A SAS disk whose own sanitize stands as given.
    static sim::ScsiDiskSettings Sanitizing(sim::SanitizeState state)
    {
        // Starts from the shared disk settings and gives the drive one sanitize action plus the
        // given state, so a query of the drive sees an erase.
        sim::ScsiDiskSettings settings = disk();
        settings.sanitizeActions = {1};
        settings.sanitizeState = state;
        return settings;
    }
};

TEST_F(DriveSanitize, TheMethodsAndTimesTheControllerReportsForTheDrive)
{
    // The controller must report sanitize support for these drive attributes to be read.
    ControllerSanitizes(true);
    const struct {
        // A flags byte, three time values and the attributes expected from them.
        uint8_t flags;
        uint16_t times[3];
        Found expected;
    } cases[] = {
        {0x00, {40, 70, 9}, {{ATTR_NAME_SANITIZE_ERASE_SUPPORTED, Flag(ATTR_NAME_SANITIZE_ERASE_SUPPORTED, false)}}},
        {0x87, {40, 70, 9}, {{ATTR_NAME_SANITIZE_ERASE_SUPPORTED, Flag(ATTR_NAME_SANITIZE_ERASE_SUPPORTED, false)}}},
        // The vendor page makes the drive whitelisted.
        {0x27,
         {0, 70, 9},
         {{ATTR_NAME_SANITIZE_WHITELISTED_DRIVE, Flag(ATTR_NAME_SANITIZE_WHITELISTED_DRIVE, true)},
          {ATTR_NAME_SANITIZE_ERASE_SUPPORTED, Flag(ATTR_NAME_SANITIZE_ERASE_SUPPORTED, true)},
          {ATTR_NAME_SANITIZE_METHOD_CRYPTO_SCRAMBLE_SUPPORTED,
           Flag(ATTR_NAME_SANITIZE_METHOD_CRYPTO_SCRAMBLE_SUPPORTED, true)},
          {ATTR_NAME_SANITIZE_METHOD_BLOCK_ERASE_SUPPORTED, Flag(ATTR_NAME_SANITIZE_METHOD_BLOCK_ERASE_SUPPORTED, true)},
          {ATTR_NAME_SANITIZE_METHOD_OVERWRITE_SUPPORTED, Flag(ATTR_NAME_SANITIZE_METHOD_OVERWRITE_SUPPORTED, true)},
          {ATTR_NAME_SANITIZE_UNRESTRICTED_SUPPORTED, Flag(ATTR_NAME_SANITIZE_UNRESTRICTED_SUPPORTED, false)},
          {ATTR_NAME_SANITIZE_ESTIMATED_TIME, "70"},
          {ATTR_NAME_SANITIZE_CRYPTO_SCRAMBLE_ESTIMATED_TIME, "9"}}},
        // A time of 65535 is a time; a crypto scramble time of 65535 is none.
        {0x11,
         {0xFFFF, 70, 0xFFFF},
         {{ATTR_NAME_SANITIZE_WHITELISTED_DRIVE, Flag(ATTR_NAME_SANITIZE_WHITELISTED_DRIVE, false)},
          {ATTR_NAME_SANITIZE_ERASE_SUPPORTED, Flag(ATTR_NAME_SANITIZE_ERASE_SUPPORTED, true)},
          {ATTR_NAME_SANITIZE_METHOD_CRYPTO_SCRAMBLE_SUPPORTED,
           Flag(ATTR_NAME_SANITIZE_METHOD_CRYPTO_SCRAMBLE_SUPPORTED, false)},
          {ATTR_NAME_SANITIZE_METHOD_BLOCK_ERASE_SUPPORTED, Flag(ATTR_NAME_SANITIZE_METHOD_BLOCK_ERASE_SUPPORTED, false)},
          {ATTR_NAME_SANITIZE_METHOD_OVERWRITE_SUPPORTED, Flag(ATTR_NAME_SANITIZE_METHOD_OVERWRITE_SUPPORTED, true)},
          {ATTR_NAME_SANITIZE_UNRESTRICTED_SUPPORTED, Flag(ATTR_NAME_SANITIZE_UNRESTRICTED_SUPPORTED, true)},
          {ATTR_NAME_SANITIZE_ESTIMATED_TIME, "65535"}}},
    };
    uint16_t number = 0;
    for (const auto& c : cases) {
        // Cast to int so the trace prints the flags as a number rather than a character.
        SCOPED_TRACE(int(c.flags));
        sim::CissDriveReport report;
        report.sanitizeFlags = c.flags;
        // All three times are copied into the report; the expected maps show that the first is
        // never published, the second becomes the estimated time and the third the crypto scramble
        // time.
        std::copy(std::begin(c.times), std::end(c.times), report.sanitizeTimes);
        DriveVisit visit = BeginVisit(Sas(number++, disk(), report));
        // The Sanitize object is built on the drive and passed to the step along with the visit.
        Sanitize sanitize(visit.drive);
        ReadPhysicalDriveInfo::PublishSanitizeSupport(visit, sanitize);
        // Flags 0x00 and 0x87 both publish only ERASE_SUPPORTED as false, with none of the methods
        // or times.
        EXPECT_EQ(Attributes(visit.drive, kSanitizeAttributes), c.expected);
    }
}

TEST_F(DriveSanitize, TwoDriversByTheirExactNamesKeepTheSanitizeAttributesAway)
{
    ControllerSanitizes(true);
    sim::CissDriveReport report;
    report.sanitizeFlags = 0x01;
    const struct {
        const char* driver;
        bool published;
    } cases[] = {{"aacraid", false}, {"archba.sys", false}, {"AACRAID", true}, {"aacraid.sys", true}, {"", true}};
    uint16_t number = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.driver);
        // Added on the controller before each case's drive is made.
        root_->AddAttribute(Attribute(ATTR_NAME_DRIVER_NAME, c.driver));
        DriveVisit visit = BeginVisit(Sas(number++, disk(), report));
        Sanitize sanitize(visit.drive);
        ReadPhysicalDriveInfo::PublishSanitizeSupport(visit, sanitize);
        EXPECT_EQ(visit.drive.HasAttribute(ATTR_NAME_SANITIZE_ERASE_SUPPORTED), c.published);
    }
}

TEST_F(DriveSanitize, TheControllersEraseWordGivesTheDrivesStatusAndProgress)
{
    ControllerSanitizes(true);
    const struct {
        uint16_t word;
        Found expected;
    } cases[] = {
        {0x2A42,
         {{ATTR_NAME_STATUS, ATTR_VALUE_STATUS_ERASE_IN_PROGRESS},
          {ATTR_NAME_ERASE_STATUS, ATTR_VALUE_ERASE_STATUS_ERASING},
          {ATTR_NAME_ERASE_PATTERN, ATTR_VALUE_ERASE_PATTERN_3},
          {ATTR_NAME_ERASE_PERCENT_COMPLETE, "42"}}},
        {0x0161,
         {{ATTR_NAME_STATUS, ATTR_VALUE_STATUS_QUEUED_FOR_ERASE},
          {ATTR_NAME_ERASE_STATUS, ATTR_VALUE_ERASE_STATUS_QUEUED_FOR_ERASE},
          {ATTR_NAME_ERASE_PATTERN, ATTR_VALUE_ERASE_PATTERN_4},
          {ATTR_NAME_ERASE_PERCENT_COMPLETE, "1"}}},
        // A finished erase names no pattern.
        {0x6463,
         {{ATTR_NAME_STATUS, ATTR_VALUE_STATUS_ERASE_COMPLETED},
          {ATTR_NAME_ERASE_STATUS, ATTR_VALUE_ERASE_STATUS_COMPLETED},
          {ATTR_NAME_ERASE_PERCENT_COMPLETE, "100"}}},
    };
    uint16_t number = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.word);
        sim::CissDriveReport report;
        report.eraseState = c.word;
        DriveVisit visit = BeginVisit(Sas(number++, disk(), report));
        // Sets STATUS, ERASE_STATUS, pattern and percentage from the controller's word, and in
        // none of these cases sets ERASE_RUNNING.
        ReadPhysicalDriveInfo::PublishControllerEraseProgress(visit);
        EXPECT_EQ(Attributes(visit.drive, kEraseAttributes), c.expected);
    }
}

TEST_F(DriveSanitize, AFailedEraseProgressReadLeavesTheDrivesStatusAndNoPercentage)
{
    ControllerSanitizes(true);
    sim::CissDriveReport report;
    report.eraseState = 0x2A42;
    DriveVisit visit = BeginVisit(Sas(3, disk(), report));
    // A prior status is set first so the test can show that a failed read leaves it untouched.
    visit.drive.AddAttribute(Attribute(ATTR_NAME_STATUS, ATTR_VALUE_STATUS_OK));
    // Makes the simulated controller fail that command, so the progress read fails.
    refuse("BMIC READ 0xE5");
    ReadPhysicalDriveInfo::PublishControllerEraseProgress(visit);
    EXPECT_EQ(Attributes(visit.drive, kEraseAttributes), (Found{{ATTR_NAME_STATUS, ATTR_VALUE_STATUS_OK}}));
}

TEST_F(DriveSanitize, ADriveThatIsErasingReportsItselfWhereTheControllerCannot)
{
    // With the controller not reporting erases, the step asks the drive.
    ControllerSanitizes(false);
    Schema::PhysicalDrive& drive = Sas(1, Sanitizing({Kind::InProgress, 0x8000}));
    DriveVisit visit = BeginVisit(drive);
    Sanitize sanitize(drive);
    ReadPhysicalDriveInfo::PublishDriveEraseProgress(visit, sanitize);
    // Only this drive query sets eraseRunning on the visit; the expected 50 percent is what the
    // in-progress value 0x8000 gives.
    EXPECT_TRUE(visit.eraseRunning);
    EXPECT_EQ(Attributes(drive, kEraseAttributes),
              (Found{{ATTR_NAME_SANITIZE_ERASE_RUNNING, ATTR_VALUE_SANITIZE_ERASE_RUNNING_TRUE},
                     {ATTR_NAME_STATUS, ATTR_VALUE_STATUS_ERASE_IN_PROGRESS},
                     {ATTR_NAME_ERASE_STATUS, ATTR_VALUE_ERASE_STATUS_ERASING},
                     {ATTR_NAME_ERASE_PATTERN, ATTR_VALUE_ERASE_PATTERN_SANITIZE_UNKNOWN},
                     {ATTR_NAME_ERASE_PERCENT_COMPLETE, "50"}}));
}

TEST_F(DriveSanitize, TheDriveIsNotAskedWhenNothingRunsOrItCannotBeAsked)
{
    const struct {
        const char* what;
        sim::SanitizeState state;
        bool controllerSanitizes;
        const char* interface;
        const char* family;
        bool asked;
        // Only the case with a running controller erase sets this; the others leave the report's
        // erase state empty.
        std::optional<uint16_t> controllerEraseWord = std::nullopt;  // what the controller reports of the drive's erase
    } cases[] = {
        {"nothing running", {Kind::None, 0}, false, ATTR_VALUE_INTERFACE_SAS, ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_BREVINO,
         true},
        {"a failed sanitize", {Kind::Failed, 0}, false, ATTR_VALUE_INTERFACE_SAS,
         ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_BREVINO, true},
        {"the controller reports erases", {Kind::InProgress, 0x8000}, true, ATTR_VALUE_INTERFACE_SAS,
         ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_BREVINO, false},
        // The status derivation asks such a controller itself.
        {"the controller reports erases, one running", {Kind::InProgress, 0x8000}, true, ATTR_VALUE_INTERFACE_SAS,
         ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_BREVINO, false, 0x2A42},
        {"another interface", {Kind::InProgress, 0x8000}, false, ATTR_VALUE_INTERFACE_SAS_LOGICAL,
         ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_BREVINO, false},
        {"no direct access", {Kind::InProgress, 0x8000}, false, ATTR_VALUE_INTERFACE_SAS,
         ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_UNKNOWN, false},
    };
    uint16_t number = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ControllerSanitizes(c.controllerSanitizes);
        Family(c.family);
        sim::CissDriveReport report;
        report.eraseState = c.controllerEraseWord;
        Schema::PhysicalDrive& drive = Sas(number++, Sanitizing(c.state), report);
        // Replaces the SAS interface that Sas added, so the "another interface" case reads its own
        // value.
        drive.AddAttribute(Attribute(ATTR_NAME_INTERFACE, c.interface));
        DriveVisit visit = BeginVisit(drive);
        Sanitize sanitize(drive);
        commands();
        ReadPhysicalDriveInfo::PublishDriveEraseProgress(visit, sanitize);
        bool asked = false;
        for (const std::string& line : commands()) {
            // rfind with position 0 tests for a prefix, so the drive counts as asked if any
            // command begins with "REQUEST SENSE".
            asked = asked || line.rfind("REQUEST SENSE", 0) == 0;
        }
        EXPECT_EQ(asked, c.asked);
        // Whether or not the drive was asked, none of these cases marks an erase as running or
        // writes an erase attribute.
        EXPECT_FALSE(visit.eraseRunning);
        EXPECT_EQ(Attributes(drive, kEraseAttributes), Found{});
    }
}

// Devices that note when they are deleted.
std::vector<std::string> deleted;

// Records "controller" in deleted when it is destroyed, so the test can see the order of release.
class NotedController : public velktest::TestDevice<ControllerTag> {
public:
    NotedController() : velktest::TestDevice<ControllerTag>("noted") {}
    ~NotedController() override { deleted.push_back("controller"); }
};

// Records "drive" in deleted when destroyed; device number 4.
class NotedDrive : public Schema::PhysicalDrive {
public:
    NotedDrive() : Schema::PhysicalDrive("drive", 4, 0) {}
    ~NotedDrive() override { deleted.push_back("drive"); }
};

TEST(SanitizeRelease, TheControllerIsReleasedBeforeTheDrive)
{
    deleted.clear();
    // Builds a root, a controller and a drive in a chain of parent and child.
    DevicePtr root = Adapter::Create("root");
    DevicePtr controller(new NotedController());
    DevicePtr drive(new NotedDrive());
    ASSERT_TRUE(root->AddDevice(controller));
    ASSERT_TRUE(controller->AddDevice(drive));
    // Built on the drive while it is still in the tree; according to the comment below it then
    // holds both the controller and the drive.
    auto sanitize = std::make_unique<Sanitize>(dynamic_cast<Schema::PhysicalDrive&>(*drive));
    // Only the sanitize object still holds the controller and the drive.
    root->RemoveDevice(controller);
    controller = DevicePtr();
    drive = DevicePtr();
    EXPECT_EQ(deleted, std::vector<std::string>{});
    // Destroying the sanitize object frees the controller first and the drive second.
    sanitize.reset();
    EXPECT_EQ(deleted, (std::vector<std::string>{"controller", "drive"}));
}

}  // namespace
