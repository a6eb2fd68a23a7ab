// The physical device requery sent through a RAID controller, and the
// boot-controller status, which a platform keeping no boot controller table
// never offers, and which a stand-in table shows for the controller it names.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "discovery/raid_machine.h"
#include "platform/boot_controllers_testing.h"
#include "velk/operations/drive/ReadArrayControllerBootableStatus.h"
#include "velk/operations/drive/RequeryPhysicalDevice.h"
#include "velk/schema/ArrayController.h"

namespace {

using raidtest::DevicePtr;
using Attribute = Common::pair<std::string, Core::AttributeValue>;

constexpr const char* kRequerySupported = R"([{"page":14,"subpage":2,"data":"0001"}])";
constexpr const char* kPerformDeviceManagement = "BMIC WRITE 0x9A";

class Requery : public raidtest::RaidMachine {
protected:
    void LoadDrives(bool supported)
    {
        Load({raidtest::Disk(0), raidtest::Disk(5)}, {},
             supported ? std::vector<std::pair<std::string, std::string>>{{"featurePages", kRequerySupported}}
                       : std::vector<std::pair<std::string, std::string>>{});
    }

    DevicePtr Drive(unsigned number)
    {
        for (const DevicePtr& drive : Children(Controller(), ATTR_VALUE_TYPE_PHYSICAL_DRIVE)) {
            if (drive->GetAttributeText(ATTR_NAME_DEVICE_NUMBER) == std::to_string(number)) return drive;
        }
        return {};
    }

    // The data of every requery the controllers were sent.
    static std::vector<std::vector<uint8_t>> RequeriesSent()
    {
        std::vector<std::vector<uint8_t>> sent;
        for (const sim::RequestRecord& record : plat::test::requestLog().entries()) {
            if (record.command == kPerformDeviceManagement) sent.push_back(record.dataOut.head);
        }
        return sent;
    }

    static Core::OperationReturn Perform(const DevicePtr& device)
    {
        Operations::RequeryPhysicalDevice operation;
        return operation.visit(*device);
    }

    static Core::FilterReturn Filter(const DevicePtr& device)
    {
        Operations::RequeryPhysicalDevice operation;
        return Core::ApplyFilter(operation.GetFilter(), device);
    }
};

TEST_F(Requery, TheControllerAsksForEveryDeviceAndADriveForItsOwnNumber)
{
    LoadDrives(true);
    ASSERT_TRUE(Controller()->IsAttributeTrue(ATTR_NAME_REQUERY_COMMAND_SUPPORTED));
    ASSERT_TRUE(Drive(5));
    EXPECT_TRUE(Filter(Controller()).available);
    EXPECT_TRUE(Filter(Drive(5)).available);

    plat::test::requestLog().clear();
    EXPECT_EQ(Perform(Controller()).GetAttributeText(ATTR_NAME_STATUS), ATTR_VALUE_STATUS_SUCCESS);
    EXPECT_EQ(Perform(Drive(5)).GetAttributeText(ATTR_NAME_STATUS), ATTR_VALUE_STATUS_SUCCESS);
    // A drive without its number asks for every device, as the controller does.
    DevicePtr unnumbered = Drive(0);
    unnumbered->RemoveAttribute(ATTR_NAME_DEVICE_NUMBER);
    Perform(unnumbered);
    const std::vector<std::vector<uint8_t>> expected = {
        {1, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF},
        {1, 0, 0, 0, 5, 0, 0, 0},
        {1, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF},
    };
    EXPECT_EQ(RequeriesSent(), expected);
}

TEST_F(Requery, AControllerWithoutTheCommandRefusesItselfAndItsDevices)
{
    LoadDrives(false);
    ASSERT_FALSE(Controller()->IsAttributeTrue(ATTR_NAME_REQUERY_COMMAND_SUPPORTED));
    for (const DevicePtr& device : {Controller(), Drive(5)}) {
        const Core::FilterReturn verdict = Filter(device);
        EXPECT_FALSE(verdict.available);
        EXPECT_EQ(verdict.GetAttributeText(ATTR_NAME_UNAVAILABLE_REASON),
                  ATTR_VALUE_UNAVAILABLE_REASON_COMMAND_UNSUPPORTED);
    }
    // A device with no controller above it.
    EXPECT_FALSE(Filter(root_).available);
}

TEST_F(Requery, AFailedSendIsReportedInTheResultAndNowhereElse)
{
    LoadDrives(true);
    raidtest::FailCtrl0Command(kPerformDeviceManagement);
    const Core::OperationReturn result = Perform(Drive(5));
    EXPECT_NE(result.GetAttributeText(ATTR_NAME_STATUS), ATTR_VALUE_STATUS_SUCCESS);
    EXPECT_FALSE(result.GetAttributeText(ATTR_NAME_STATUS).empty());
}

class BootControllerStatus : public raidtest::RaidMachine {
protected:
    static Core::FilterReturn Filter(const DevicePtr& device)
    {
        Operations::ReadArrayControllerBootableStatus operation;
        return Core::ApplyFilter(operation.GetFilter(), device);
    }
};

TEST_F(BootControllerStatus, EveryControllerIsRefusedOnAPlatformWithoutABootTableAndOtherDevicesFirst)
{
    Load({raidtest::Disk(0)}, {});
    // Refused before the table is asked for: not a controller.
    const Core::FilterReturn drive = Filter(Children(Controller(), ATTR_VALUE_TYPE_PHYSICAL_DRIVE).front());
    EXPECT_FALSE(drive.available);
    EXPECT_EQ(drive.GetAttributeText(ATTR_NAME_UNAVAILABLE_REASON), ATTR_VALUE_UNAVAILABLE_REASON_NOT_APPLICABLE);
    // A controller, even one whose slot, subsystem id and cabinet are known.
    Controller()->AddAttribute(Attribute(ATTR_NAME_SLOT, Core::AttributeValue(std::string("3"))));
    Controller()->AddAttribute(Attribute(ATTR_NAME_SUBSYSTEM_ID, Core::AttributeValue(std::string("-12"))));
    Controller()->AddAttribute(Attribute(ATTR_NAME_CABINET, Core::AttributeValue(std::string("0"))));
    const Core::FilterReturn controller = Filter(Controller());
    EXPECT_FALSE(controller.available);
    EXPECT_EQ(controller.GetAttributeText(ATTR_NAME_UNAVAILABLE_REASON),
              ATTR_VALUE_UNAVAILABLE_REASON_EV_NOT_SUPPORTED);
    // So no re-enumeration publishes the verdict.
    Reenumerate();
    EXPECT_FALSE(Controller()->HasAttribute(ATTR_NAME_IS_BOOT_CONTROLLER));
}

TEST_F(BootControllerStatus, PerformedDirectlyTheVisitFindsNoBootControllerHere)
{
    Load({raidtest::Disk(0)}, {});
    Operations::ReadArrayControllerBootableStatus operation;
    EXPECT_EQ(operation.visit(*Controller()).GetAttributeText(ATTR_NAME_STATUS), ATTR_VALUE_STATUS_SUCCESS);
    EXPECT_EQ(Controller()->GetAttributeText(ATTR_NAME_IS_BOOT_CONTROLLER), "ATTR_VALUE_IS_BOOT_CONTROLLER_FALSE");
    EXPECT_EQ(operation.GetKind(), Core::DeviceOperation::KIND_READ);
    EXPECT_EQ(operation.GetRunMask(), 7);
}

// A table that names slot 20 and subsystem id -123456 (stored byte-reversed,
// as the firmware keeps it): the visit trims the slot of one family and
// parses the id as a signed decimal number.
TEST_F(BootControllerStatus, TheTableNamesTheControllerBySlotAndSubsystemId)
{
    Load({raidtest::Disk(0)}, {});
    const uint32_t identifier = static_cast<uint32_t>(-123456);
    plat::test::setBootControllerTable(
        "VYMALT", {{20, (identifier & 0xFF) << 24 | (identifier & 0xFF00) << 8 | (identifier >> 8 & 0xFF00) | identifier >> 24,
                    "boot", "slot 20"}});
    const struct {
        const char* what;
        const char* family;
        const char* slot;
        const char* subsystemId;
        bool boot;
    } cases[] = {
        {"this family's slot has one character more; blanks and a sign before the id",
         ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_PELVANE, "201", "  -123456", true},
        {"another family's slot is taken whole", ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_TOSKARY, "201", "  -123456",
         false},
        {"the id ends at its first non-digit", ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_PELVANE, "201", "-123456x9", true},
        {"the id without its sign is another", ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_PELVANE, "201", "123456", false},
    };
    Operations::ReadArrayControllerBootableStatus operation;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Controller()->AddAttribute(Attribute(ATTR_NAME_CONTROLLER_FIRMWARE_FAMILY, Core::AttributeValue(std::string(c.family))));
        Controller()->AddAttribute(Attribute(ATTR_NAME_SLOT, Core::AttributeValue(std::string(c.slot))));
        Controller()->AddAttribute(Attribute(ATTR_NAME_SUBSYSTEM_ID, Core::AttributeValue(std::string(c.subsystemId))));
        Controller()->AddAttribute(Attribute(ATTR_NAME_CABINET, Core::AttributeValue(std::string("0"))));
        EXPECT_TRUE(Filter(Controller()).available);
        EXPECT_EQ(operation.visit(*Controller()).GetAttributeText(ATTR_NAME_STATUS), ATTR_VALUE_STATUS_SUCCESS);
        EXPECT_EQ(Controller()->GetAttributeText(ATTR_NAME_IS_BOOT_CONTROLLER),
                  c.boot ? "ATTR_VALUE_IS_BOOT_CONTROLLER_TRUE" : "ATTR_VALUE_IS_BOOT_CONTROLLER_FALSE");
    }
}

}  // namespace
