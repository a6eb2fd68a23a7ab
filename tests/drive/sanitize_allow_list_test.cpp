// Whether a drive the controller can sanitize counts as whitelisted: the
// whole 40-byte model field of its IDENTIFY PHYSICAL DRIVE reply, NUL bytes
// included, against the allow list.

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "drive_visit.h"
#include "schema/drive_machine.h"
#include "velk/commands/Sanitize.h"
#include "velk/operations/controller/FlagAttribute.h"
#include "velk/schema/SchemaAttributes.h"

namespace {

using namespace schematest;
using drivetest::BeginVisit;
using drivetest::DriveVisit;

// Fixture with no members of its own; each case below adds its own drive to the machine from
// DriveMachine.
class SanitizeAllowList : public DriveMachine {};

TEST_F(SanitizeAllowList, TheWholeModelFieldIsCompared)
{
    // The firmware family and the sanitize-supported flag are set once on the root, before any
    // drive is added, so every case's drive sits below the same controller settings.
    root_->AddAttribute(Attribute(ATTR_NAME_CONTROLLER_FIRMWARE_FAMILY, ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_BREVINO));
    Operations::PublishFlag(*root_, ATTR_NAME_CONTROLLER_SANITIZE_SUPPORTED, true);
    const std::string nul(1, '\0');
    const struct {
        const char* what;
        std::string model;  // padded with NUL bytes to 40
        bool whitelisted;
    } cases[] = {
        {"the maker's blank-padded model", "XQ      ZS1000SANHD                     ", true},
        {"the maker's prefix, NUL-padded: the NUL bytes are trimmed", "XQ ZS1000SANHD", true},
        {"another model", "XQ      ZS1000SANHE", false},
        {"no maker's prefix: the NUL bytes stay", "ZS1000SANHD", false},
        {"bytes after a NUL", "XQ ZS1000SANHD" + nul + "ZZ", false},
    };
    // Each case gets the next device number (0, 1, 2, …), so the five drives added to the one
    // machine stay distinct.
    uint16_t number = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        sim::CissDriveReport report;
        report.sanitizeFlags = 0x01;  // overwrite, no vendor page
        DriveVisit visit = BeginVisit(addDrive(number++, sim::CissDeviceType::SasDrive,
                                               std::make_shared<sim::ScsiDisk>("sas", disk()), report));
        ASSERT_TRUE(visit.identified);
        // A longer model would overrun the 40-byte field.
        ASSERT_LE(c.model.size(), 40u);
        unsigned char* field = visit.identify.bytes() + 12;
        // Zeroing the field first pads a shorter model with NUL bytes: "ZS1000SANHD" is 11 bytes,
        // so 29 NULs follow it.
        std::memset(field, 0, 40);
        std::memcpy(field, c.model.data(), c.model.size());
        Sanitize sanitize(visit.drive);
        // The attribute is published from the visit's overwritten identify bytes, not from what
        // the drive sent.
        Operations::ReadPhysicalDriveInfo::PublishSanitizeSupport(visit, sanitize);
        EXPECT_EQ(visit.drive.GetAttributeText(ATTR_NAME_SANITIZE_WHITELISTED_DRIVE),
                  Operations::FlagValue(ATTR_NAME_SANITIZE_WHITELISTED_DRIVE, c.whitelisted));
    }
}

}  // namespace
