/*
 * Publishes the I2C and MCTP support and enable flags, then separately reads and publishes the
 * side-band values. PublishI2CAndMCTPSupport takes the flags from feature page 14, subpage 3, or
 * from a trial I2C read on models that answer it. PublishI2CAndMCTPInfo reads those flags back
 * from the controller's attributes, so it sees only what an earlier support call published. It
 * then sends the I2C read and afterwards the MCTP read, each only when its flags or the model
 * allow it.
 */
#include "velk/operations/controller/I2CAndMCTPPublishers.h"

#include "velk/commands/NamedControllerCommands.h"
#include "velk/commands/SendCommandAndPublishStatus.h"
#include "velk/core/AttributePublisher.h"
#include "velk/core/AttributeValue.h"
#include "velk/core/OperationReturn.h"
#include "velk/core/Pair.h"
#include "velk/operations/controller/FlagAttribute.h"
#include "velk/operations/controller/ReplyFields.h"
#include "velk/schema/SchemaAttributes.h"

namespace Operations {

namespace {

using Attribute = Common::pair<std::string, Core::AttributeValue>;

// The I2C clock speed of bits 0-2 of the I2C reply's byte 1; empty for the
// codes 5 to 7.
std::string ClockSpeedText(uint8_t code)
{
    // Only bits 0-2 choose the speed, so the stretching bit 3 of the same byte does not disturb
    // it. For example, 0x0B gives code 3, the 400KHZ text, with stretching enabled.
    switch (code & 0x07) {
    case 0: return ATTR_VALUE_CONTROLLER_I2C_CLOCK_SPEED_DISABLED;
    case 1: return ATTR_VALUE_CONTROLLER_I2C_CLOCK_SPEED_10KHZ;
    case 2: return ATTR_VALUE_CONTROLLER_I2C_CLOCK_SPEED_100KHZ;
    case 3: return ATTR_VALUE_CONTROLLER_I2C_CLOCK_SPEED_400KHZ;
    case 4: return ATTR_VALUE_CONTROLLER_I2C_CLOCK_SPEED_800KHZ;
    default: return "";
    }
}

void Publish(Schema::ArrayController& controller, const char* name, const Core::AttributeValue& value)
{
    Core::AttributePublisher::Publish(controller, Attribute(name, value), false);
}

}  // namespace

void PublishI2CAndMCTPSupport(Schema::ArrayController& controller,
                              const Schema::ArrayController::IdentifyReply& /*identify*/,
                              const Schema::ArrayController::FeaturePagesReply& featurePages,
                              uint8_t pagesAvailable)
{
    // All six stay false when there are no pages or the page does not cover both bytes 0 and 1.
    bool i2cSet = false, i2cGet = false, mctpGet = false, mctpSet = false, i2cOn = false, mctpOn = false;
    if (pagesAvailable != 0) {
        const FeaturePageData page(featurePages, 14, 3);
        if (page.Covers(1)) {
            const uint8_t support = page.Byte(0), enabled = page.Byte(1);
            i2cSet = Bit(support, 0);
            i2cGet = Bit(support, 1);
            mctpGet = Bit(support, 2);
            mctpSet = Bit(support, 3);
            i2cOn = Bit(enabled, 0);
            mctpOn = Bit(enabled, 1);
        }
    }
    // Some models answer the I2C read without reporting it in a page.
    if (!i2cGet && Schema::ArrayController::IsI2CInfoModel(controller.GetSharedThis())) {
        // This is a trial read where only success matters. Success turns on I2C set, get and
        // enabled, never the MCTP flags, and the local scratch result is then dropped.
        SenseI2CInfo probe;
        Core::OperationReturn scratch(ATTR_VALUE_STATUS_SUCCESS);
        SendCommandAndPublishStatus(probe, controller, scratch);
        if (scratch.IsSuccess()) i2cSet = i2cGet = i2cOn = true;
    }
    PublishFlag(controller, ATTR_NAME_CONTROLLER_I2C_SET_SUPPORTED, i2cSet);
    PublishFlag(controller, ATTR_NAME_CONTROLLER_I2C_GET_SUPPORTED, i2cGet);
    PublishFlag(controller, ATTR_NAME_CONTROLLER_MCTP_GET_SUPPORTED, mctpGet);
    PublishFlag(controller, ATTR_NAME_CONTROLLER_MCTP_SET_SUPPORTED, mctpSet);
    PublishFlag(controller, ATTR_NAME_CONTROLLER_I2C_ENABLED, i2cOn);
    PublishFlag(controller, ATTR_NAME_CONTROLLER_MCTP_ENABLED, mctpOn);
}

void PublishI2CAndMCTPInfo(Schema::ArrayController& controller)
{
    // The support flags come from the controller's previous read: this one
    // publishes them later.
    const bool i2c = controller.IsAttributeTrue(ATTR_NAME_CONTROLLER_I2C_GET_SUPPORTED) &&
                     controller.IsAttributeTrue(ATTR_NAME_CONTROLLER_I2C_ENABLED);
    const bool mctp = controller.IsAttributeTrue(ATTR_NAME_CONTROLLER_MCTP_GET_SUPPORTED) &&
                      controller.IsAttributeTrue(ATTR_NAME_CONTROLLER_MCTP_ENABLED);
    // One scratch result for both reads: a failed I2C read skips the MCTP one.
    Core::OperationReturn scratch(ATTR_VALUE_STATUS_SUCCESS);
    // The I2C read also runs for the listed models even when the published flags say I2C is
    // unsupported or disabled.
    if (i2c || Schema::ArrayController::IsI2CInfoModel(controller.GetSharedThis())) {
        SenseI2CInfo command;
        SendCommandAndPublishStatus(command, controller, scratch);
        if (scratch.IsSuccess()) {
            // Byte 0 is the address, published as a number; byte 1 carries both the clock code and
            // the stretching bit.
            const uint8_t address = ReplyByte(command.GetBuffer(), 0);
            const uint8_t clock = ReplyByte(command.GetBuffer(), 1);
            Publish(controller, ATTR_NAME_CONTROLLER_I2C_CLOCK_SPEED, ClockSpeedText(clock));
            Publish(controller, ATTR_NAME_CONTROLLER_I2C_ADDRESS, Core::AttributeValue(address));
            Publish(controller, ATTR_NAME_CONTROLLER_I2C_CLOCK_STRETCHING,
                    Bit(clock, 3) ? ATTR_VALUE_CONTROLLER_I2C_CLOCK_STRETCHING_ENABLED
                                  : ATTR_VALUE_CONTROLLER_I2C_CLOCK_STRETCHING_DISABLED);
        }
    }
    if (mctp) {
        SenseMCTPInfo command;
        SendCommandAndPublishStatus(command, controller, scratch);
        if (scratch.IsSuccess()) {
            const char* const names[] = {ATTR_NAME_CONTROLLER_MCTP_EID, ATTR_NAME_CONTROLLER_MCTP_BUS,
                                         ATTR_NAME_CONTROLLER_MCTP_DEVICE, ATTR_NAME_CONTROLLER_MCTP_FUNCTION};
            // Reply bytes 0 to 3 go to endpoint id, bus, device and function, in the order of the
            // names.
            for (std::size_t i = 0; i < 4; ++i) {
                Publish(controller, names[i], Core::AttributeValue(ReplyByte(command.GetBuffer(), i)));
            }
        }
    }
}

}  // namespace Operations
