// On the example machine, re-enumerated with the operations the component
// enables, ctrl0's firmware is flashed by the operation's name from a file
// and from memory.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "controller_flash_machine.h"
#include "discovery/adapter_machine.h"
#include "support/enabled_sample_machine.h"

namespace {

using namespace flashtest;

class SampleMachineFlash : public testsupport::EnabledSampleMachine {
protected:
    void SetUp() override
    {
        testsupport::EnabledSampleMachine::SetUp();
        static const bool enabled = [] {
            Operations::RegisterFlashOperations();
            for (const Operations::EnablePair& pair : Operations::EnableList()) {
                if (std::string(pair.operationName) == OPERATION_WRITE_FLASH_ARRAY_CONTROLLER_FIRMWARE) {
                    Core::OperationRegistry::EnableOperation(pair.typeName, pair.operationName);
                }
            }
            return true;
        }();
        ASSERT_TRUE(enabled);
        Reenumerate();
    }

    void TearDown() override
    {
        EXPECT_EQ(SimulatedCtrl0()->backgroundActivity().pauseDepth, 0u);
        testsupport::EnabledSampleMachine::TearDown();
    }

    DevicePtr Ctrl0()
    {
        for (const DevicePtr& controller : discoverytest::ChildrenOfType(root_, ATTR_VALUE_TYPE_ARRAY_CONTROLLER)) {
            // The serial number as the controller pads it.
            if (controller->GetAttributeText(ATTR_NAME_CONTROLLER_SERIAL_NUMBER).rfind("PCTRL0SERIAL01 ", 0) == 0) {
                return controller;
            }
        }
        return {};
    }

    Core::OperationReturn Flash(const Arguments& arguments)
    {
        const DevicePtr controller = Ctrl0();
        const Common::shared_ptr<Core::DeviceOperation> operation =
            controller ? controller->GetOperation(OPERATION_WRITE_FLASH_ARRAY_CONTROLLER_FIRMWARE)
                       : Common::shared_ptr<Core::DeviceOperation>();
        if (!operation) {
            ADD_FAILURE() << "ctrl0 offers no controller firmware flash";
            return Core::OperationReturn();
        }
        operation->ClearArguments();
        AddArguments(*operation, arguments);
        return controller->PerformOperation(operation);
    }
};

TEST_F(SampleMachineFlash, Ctrl0HoldsTheImageFlashedFromAFileAndThenTheOneFromMemory)
{
    const std::vector<uint8_t> fromFile = Image(2 * 16384 + 700, 5);
    WriteImageFile(u"C:\\ctrl0.fw", fromFile);
    EXPECT_EQ(Flash({{ATTR_NAME_FIRMWARE_FILE_NAME, "C:\\ctrl0.fw"}}).GetAttributeText(ATTR_NAME_STATUS),
              ATTR_VALUE_STATUS_SUCCESS);
    EXPECT_EQ(SimulatedCtrl0()->firmwareCollection().pendingImage(), fromFile);
    EXPECT_EQ(SimulatedCtrl0()->firmwareCollection().flashSelector(), 0u);

    const std::vector<uint8_t> fromMemory = Image(16384, 9);
    Arguments arguments = InMemory(fromMemory);
    arguments.emplace_back(ATTR_NAME_QELM, ATTR_VALUE_QELM_ENABLE);
    EXPECT_EQ(Flash(arguments).GetAttributeText(ATTR_NAME_STATUS), ATTR_VALUE_STATUS_SUCCESS);
    EXPECT_EQ(SimulatedCtrl0()->firmwareCollection().pendingImage(), fromMemory);
    EXPECT_EQ(SimulatedCtrl0()->firmwareCollection().flashSelector(), 2u);
    EXPECT_EQ(SimulatedCtrl0()->firmwareCollection().flashes(), 2u);
}

}  // namespace
