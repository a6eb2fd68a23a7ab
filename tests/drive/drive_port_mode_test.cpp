// The physical-drive read's port mode on a mixed-mode controller of the
// sample machine whose ports discovery found with their modes, as a
// re-enumeration leaves the drives: the drive's own port mode and
// connectors, whether the ports its connectors attach to are in that mode,
// the HBA drive types they give it, and a mismatched drive that keeps array
// discovery off the controller.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "discovery/raid_machine.h"
#include "velk/core/FilterReturn.h"
#include "velk/operations/discover/ControllerStatusFilters.h"
#include "velk/operations/controller/FlagAttribute.h"
#include "velk/schema/PhysicalDrive.h"

namespace {

using namespace raidtest;

// Ports on connections 1 to 4: RAID, HBA, RAID with HBA pending, mixed.
const std::string kPorts = R"({"internalPorts":[{"mode":0,"connection":1},{"mode":1,"connection":2},)"
                           R"({"mode":0,"pendingMode":1,"connection":3},{"mode":2,"connection":4}]})";

// Bit 12 of the identify word at 286: mixed port modes.
const std::pair<std::string, std::string> kMixedMode = {"flags", R"({"extendedWord286":4096})"};

// A disk of ctrl0 whose ports are in `mode`, its connectors on `connections`.
std::string PlacedDisk(unsigned number, unsigned mode, const std::string& connections)
{
    const std::string disk = Disk(number);
    return disk.substr(0, disk.size() - 1) + R"(,"placement":{"portMode":)" + std::to_string(mode) +
           R"(,"connections":)" + connections + "}}";
}

const std::vector<const char*> kPortModeAttributes = {
    ATTR_NAME_PORT_MODE,
    ATTR_NAME_DRIVE_CONNECTOR_PHY0,
    ATTR_NAME_DRIVE_CONNECTOR_PHY1,
    ATTR_NAME_DRIVE_CONNECTOR_PHY2,
    ATTR_NAME_DRIVE_CONNECTOR_PHY3,
    ATTR_NAME_DRIVE_PORTS_MATCH,
    ATTR_NAME_DRIVE_CONNECTOR_DUAL_DOMAIN,
};

std::string Match(bool value)
{
    return Operations::FlagValue(ATTR_NAME_DRIVE_PORTS_MATCH, value);
}

std::string DualDomain(bool value)
{
    return Operations::FlagValue(ATTR_NAME_DRIVE_CONNECTOR_DUAL_DOMAIN, value);
}

class DrivePortMode : public RaidMachine {
protected:
    // ctrl0's physical drive of that number.
    Schema::PhysicalDrive* Drive(uint16_t number)
    {
        for (const DevicePtr& device : Children(Controller(), ATTR_VALUE_TYPE_PHYSICAL_DRIVE)) {
            auto* drive = dynamic_cast<Schema::PhysicalDrive*>(device.get());
            if (drive != nullptr && drive->GetDeviceNumber() == number) {
                return drive;
            }
        }
        ADD_FAILURE() << "no drive " << number;
        return nullptr;
    }

    // The drive's port mode, connector numbers, match and dual domain, in
    // one line.
    static std::string PortModeLine(const Core::Device& drive)
    {
        std::string line;
        for (const char* name : kPortModeAttributes) {
            line += (line.empty() ? "" : " ") + drive.GetAttributeText(name);
        }
        return line;
    }
};

TEST_F(DrivePortMode, TheDrivesPortsAreComparedWithThePortsOfItsConnections)
{
    const struct {
        const char* what;
        unsigned mode;
        const char* connections;
        const char* modeText;
        const char* phys;
        bool match;
        bool dualDomain;
        const char* driveType;  // empty: no HBA drive type
    } cases[] = {
        {"a RAID drive on a RAID port", 0, "[1]", ATTR_VALUE_PORT_MODE_KORVEX, "1 255 255 255", true, false, ""},
        {"connectors 1, none, 2, none: two searches, one port in HBA mode", 0, "[1,255,2,255]",
         ATTR_VALUE_PORT_MODE_KORVEX, "1 255 2 255", false, true, ATTR_VALUE_DRIVE_TYPE_HBA_MODE},
        {"a port with HBA mode pending", 0, "[3]", ATTR_VALUE_PORT_MODE_KORVEX, "3 255 255 255", true, false,
         ATTR_VALUE_DRIVE_TYPE_HBA_MODE_PENDING},
        {"an HBA port wins over a pending one", 1, "[2,3]", ATTR_VALUE_PORT_MODE_HBA, "2 3 255 255", false, true,
         ATTR_VALUE_DRIVE_TYPE_HBA_MODE},
        {"an unrecognised mode; a connection without a port changes nothing", 7, "[4,9]",
         ATTR_VALUE_PORT_MODE_UNKNOWN, "4 9 255 255", false, true, ""},
        {"no connector", 2, "[]", ATTR_VALUE_PORT_MODE_MIXED, "255 255 255 255", true, false, ""},
    };
    std::vector<std::string> disks;
    for (unsigned i = 0; i < std::size(cases); ++i) {
        disks.push_back(PlacedDisk(i, cases[i].mode, cases[i].connections));
    }
    Load(disks, {}, {kMixedMode, {"settings", kPorts}});
    ASSERT_TRUE(Operations::IsFlagTrue(*Controller(), ATTR_NAME_HBA_MIXED_MODE_SUPPORTED));
    for (unsigned i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].what);
        Schema::PhysicalDrive* drive = Drive(static_cast<uint16_t>(i));
        ASSERT_NE(drive, nullptr);
        EXPECT_EQ(PortModeLine(*drive), std::string(cases[i].modeText) + " " + cases[i].phys + " " +
                                            Match(cases[i].match) + " " + DualDomain(cases[i].dualDomain));
        const std::string type = drive->GetAttributeText(ATTR_NAME_DRIVE_TYPE);
        if (*cases[i].driveType != '\0') {
            EXPECT_EQ(type, cases[i].driveType);
        } else {
            EXPECT_NE(type, ATTR_VALUE_DRIVE_TYPE_HBA_MODE);
            EXPECT_NE(type, ATTR_VALUE_DRIVE_TYPE_HBA_MODE_PENDING);
        }
    }
}

TEST_F(DrivePortMode, AMismatchedDriveKeepsArrayDiscoveryOffTheController)
{
    // Drive 1, a RAID drive, is on the HBA port; both drives hold logical drive 0.
    Load({PlacedDisk(0, 0, "[1]"), PlacedDisk(1, 0, "[2]")}, {LogicalDrive(0, R"({"data":[0,1]})")},
         {kMixedMode, {"settings", kPorts}});
    EXPECT_EQ(Arrays(), (std::vector<std::string>{"{0} / {0,1}"})) << "the drives are read after the arrays";
    EXPECT_EQ(Drive(0)->GetAttributeText(ATTR_NAME_DRIVE_PORTS_MATCH), Match(true));
    EXPECT_EQ(Drive(1)->GetAttributeText(ATTR_NAME_DRIVE_PORTS_MATCH), Match(false));
    const Core::FilterReturn verdict = Operations::DiscoverArrayFilter().Apply(Controller());
    EXPECT_FALSE(verdict.available);
    EXPECT_EQ(verdict.GetAttributeText(ATTR_NAME_UNAVAILABLE_REASON),
              ATTR_VALUE_UNAVAILABLE_REASON_CONTROLLER_HAS_MISMATCHED_PORTS);

    // A refresh of the controller, which keeps its drives, then refuses array
    // discovery; a full re-enumeration marks the drives stale before its
    // discoveries run, and the filter passes over stale drives.
    Controller()->Refresh();
    ASSERT_TRUE(Controller()->HasUnavailableOperation(OPERATION_DISCOVER_ARRAYS));
    EXPECT_EQ(Controller()->GetUnavailableOperation(OPERATION_DISCOVER_ARRAYS)->GetAttributeText(
                  ATTR_NAME_UNAVAILABLE_REASON),
              ATTR_VALUE_UNAVAILABLE_REASON_CONTROLLER_HAS_MISMATCHED_PORTS);
    Reenumerate();
    EXPECT_FALSE(Controller()->HasUnavailableOperation(OPERATION_DISCOVER_ARRAYS));
}

}  // namespace
