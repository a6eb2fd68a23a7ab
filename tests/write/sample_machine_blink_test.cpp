// On the example machine, re-enumerated with the blink and the LED
// information enabled by a caller, a drive of ctrl0 blinked by the
// operation's name is the one the LED information then lists.

#include <gtest/gtest.h>

#include <string>

#include "controller_flash_machine.h"
#include "discovery/adapter_machine.h"
#include "support/enabled_sample_machine.h"
#include "velk/core/DeviceFinder.h"

namespace {

using namespace flashtest;

class SampleMachineBlink : public testsupport::EnabledSampleMachine {
protected:
    void SetUp() override
    {
        testsupport::EnabledSampleMachine::SetUp();
        static const bool enabled = [] {
            Core::OperationRegistry::EnableOperation(ATTR_VALUE_TYPE_PHYSICAL_DRIVE, OPERATION_WRITE_DEVICE_BLINK);
            Core::OperationRegistry::EnableOperation(ATTR_VALUE_TYPE_ARRAY_CONTROLLER, OPERATION_READ_DEVICE_LED_INFO);
            return true;
        }();
        ASSERT_TRUE(enabled);
        Reenumerate();
    }

    DevicePtr Ctrl0()
    {
        for (const DevicePtr& controller : discoverytest::ChildrenOfType(root_, ATTR_VALUE_TYPE_ARRAY_CONTROLLER)) {
            if (controller->GetAttributeText(ATTR_NAME_CONTROLLER_SERIAL_NUMBER).rfind("PCTRL0SERIAL01 ", 0) == 0) {
                return controller;
            }
        }
        return {};
    }

    static Core::OperationReturn Perform(const DevicePtr& device, const std::string& name, const Arguments& arguments)
    {
        const Common::shared_ptr<Core::DeviceOperation> operation = device->GetOperation(name);
        if (!operation) {
            ADD_FAILURE() << "no " << name;
            return Core::OperationReturn();
        }
        operation->ClearArguments();
        AddArguments(*operation, arguments);
        return device->PerformOperation(operation);
    }
};

TEST_F(SampleMachineBlink, TheBlinkedDriveIsListedAsIdentifying)
{
    const DevicePtr controller = Ctrl0();
    ASSERT_TRUE(controller);
    // A drive below ctrl0, wherever discovery placed it.
    Core::DeviceFinder finder(controller);
    finder.AddAttribute(Common::pair<std::string, Core::AttributeValue>(ATTR_NAME_TYPE, ATTR_VALUE_TYPE_PHYSICAL_DRIVE));
    const DevicePtr drive = finder.Find(2);
    ASSERT_TRUE(drive);
    const std::string number = drive->GetAttributeText(ATTR_NAME_DEVICE_NUMBER);

    EXPECT_EQ(Perform(drive, OPERATION_WRITE_DEVICE_BLINK, {{ATTR_NAME_BLINK_INTERVAL, "60"}})
                  .GetAttributeText(ATTR_NAME_STATUS),
              ATTR_VALUE_STATUS_SUCCESS);
    const Core::OperationReturn info = Perform(controller, OPERATION_READ_DEVICE_LED_INFO, {});
    EXPECT_EQ(info.GetAttributeText(ATTR_NAME_STATUS), ATTR_VALUE_STATUS_SUCCESS);
    EXPECT_EQ(info.GetAttributeText(ATTR_NAME_IDENTIFY_ORIGINAL_DURATION), "601");
    EXPECT_EQ(info.GetAttributeText(ATTR_NAME_NUM_DEVICES_IDENTIFYING), "1");
    EXPECT_EQ(info.GetAttributeText(ATTR_NAME_IDENTIFYING_DEVICE_NUMBERS), number);
}

}  // namespace
