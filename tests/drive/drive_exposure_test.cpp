// Whether the host sees a drive as a plain disk: the drive's port mode, or
// the controller's mode where the controller has no mixed mode, with the
// drive's reserved-information mask, its reported flags and its type.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "reported_drive_machine.h"

namespace {

using drivetest::ReportedDisk;
using Operations::ReadPhysicalDriveInfo;

// The controller attributes the rule reads; an empty text: absent.
struct ControllerView {
    // An empty text leaves that controller attribute absent, as Set removes it and adds nothing.
    const char* mixedModeSupported;
    const char* mode;
    const char* extendedFlagSupported;
};
// kHba carries no mixed-mode attribute at all. kMixed reports HBA as its controller mode while
// announcing mixed-mode support, so each drive's port mode decides its exposure.
const ControllerView kHba = {"", ATTR_VALUE_CONTROLLER_MODE_HBA, ""};
const ControllerView kRaid = {"ATTR_VALUE_HBA_MIXED_MODE_SUPPORTED_FALSE", ATTR_VALUE_CONTROLLER_MODE_KORVEX, ""};
const ControllerView kRaidExtended = {"ATTR_VALUE_HBA_MIXED_MODE_SUPPORTED_FALSE", ATTR_VALUE_CONTROLLER_MODE_KORVEX,
                                      "ATTR_VALUE_BIT14_MISCFLAGS_ID_PHYS_DRIVE_SUPPORT_TRUE"};
const ControllerView kMixed = {"ATTR_VALUE_HBA_MIXED_MODE_SUPPORTED_TRUE", ATTR_VALUE_CONTROLLER_MODE_HBA,
                               "ATTR_VALUE_BIT14_MISCFLAGS_ID_PHYS_DRIVE_SUPPORT_TRUE"};

// ctrl0's drives: their reports and port modes. Drive 8 is a data drive of
// a logical drive, the others unassigned.
const char* const kPortMode2 = R"(,"placement":{"portMode":2})";
// Each entry's index is its drive number, which Case::drive refers to. The extra text appends a
// placement with the port mode to the disk.
const std::vector<std::string> kDrives = {
    ReportedDisk(0, "{}"),
    ReportedDisk(1, R"({"maskedFromHba":true})"),
    ReportedDisk(2, R"({"reportedToHost":true})"),
    ReportedDisk(3, R"({"reportedToHostExtended":true})"),
    ReportedDisk(4, R"({"reportedToHostExtended":true,"maskedFromHba":true})"),
    ReportedDisk(5, "{}", kPortMode2),
    ReportedDisk(6, R"({"maskedFromHba":true})", kPortMode2),
    ReportedDisk(7, R"({"reportedToHost":true,"reportedToHostExtended":true})", R"(,"placement":{"portMode":3})"),
    ReportedDisk(8, "{}", kPortMode2),
    ReportedDisk(9, "{}", R"(,"placement":{"portMode":1})"),
};

struct Case {
    const char* what;
    ControllerView controller;
    unsigned drive;
    bool exposed;
    bool masked;
};

// Drive 7 sets both reported flags, yet port mode 3 is expected unexposed. Drive 5's port mode 2
// is ignored under kHba, which has no mixed-mode attribute.
const Case kCases[] = {
    {"HBA mode: a drive without reserved information", kHba, 0, true, false},
    {"HBA mode: a drive holding reserved information", kHba, 1, false, true},
    {"HBA mode without mixed-mode support: the port mode is not read", kHba, 5, true, false},
    {"RAID mode: an unreported drive", kRaid, 0, false, false},
    {"RAID mode: a reported drive", kRaid, 2, true, false},
    {"RAID mode: the extended flag of a controller that does not announce it", kRaid, 3, false, false},
    {"RAID mode: the extended flag of a controller that announces it", kRaidExtended, 3, true, false},
    {"RAID mode: the extended flag exposes a masked drive", kRaidExtended, 4, true, true},
    {"mixed port: an unassigned drive", kMixed, 5, true, false},
    {"mixed port: a masked unassigned drive", kMixed, 6, false, true},
    {"mixed port: a data drive", kMixed, 8, false, false},
    {"a port mode the rule does not know: never exposed", kMixed, 7, false, false},
    {"an HBA port of a mixed-mode controller", kMixed, 9, true, false},
    {"a RAID port of a mixed-mode controller", kMixed, 0, false, false},
};

// Removing first keeps a previous case's value from lingering when this case wants the attribute
// absent.
void Set(Core::Device& controller, const char* name, const char* text)
{
    controller.RemoveAttribute(name);
    if (*text != '\0') controller.AddAttribute(Common::pair<std::string, Core::AttributeValue>(name, text));
}

class DriveExposure : public drivetest::ReportedDrives {};

// The controller's attributes are set for each case, as its information
// read leaves them.
TEST_F(DriveExposure, ByPortModeControllerModeFlagsAndDriveType)
{
    // Logical drive 0 uses drive 8 as data. The ASSERTs fix the drive types that the data-drive
    // row (8) and unassigned rows (5) depend on before any case runs.
    Load(kDrives, {raidtest::LogicalDrive(0, R"({"data":[8]})")});
    ASSERT_EQ(dynamic_cast<Schema::PhysicalDrive&>(*Drive(8)).GetDriveType(), 0);
    ASSERT_EQ(dynamic_cast<Schema::PhysicalDrive&>(*Drive(5)).GetDriveType(), 2);
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        // All three attributes are rewritten for every case, so the cases do not depend on their
        // order.
        Core::Device& controller = *Controller();
        Set(controller, ATTR_NAME_HBA_MIXED_MODE_SUPPORTED, c.controller.mixedModeSupported);
        Set(controller, ATTR_NAME_CONTROLLER_MODE, c.controller.mode);
        Set(controller, ATTR_NAME_BIT14_MISCFLAGS_ID_PHYS_DRIVE_SUPPORT, c.controller.extendedFlagSupported);
        // Only the exposure flag and the masked flag are compared, each as FlagValue of the
        // expected boolean.
        EXPECT_EQ(AfterStep(c.drive, &ReadPhysicalDriveInfo::PublishDriveExposure,
                            {ATTR_NAME_DRIVE_EXPOSED_TO_OS, ATTR_NAME_MASKED_FROM_HBA_HAS_RIS}),
                  (std::map<std::string, std::string>{
                      {ATTR_NAME_DRIVE_EXPOSED_TO_OS, Operations::FlagValue(ATTR_NAME_DRIVE_EXPOSED_TO_OS, c.exposed)},
                      {ATTR_NAME_MASKED_FROM_HBA_HAS_RIS,
                       Operations::FlagValue(ATTR_NAME_MASKED_FROM_HBA_HAS_RIS, c.masked)}}));
    }
}

}  // namespace
