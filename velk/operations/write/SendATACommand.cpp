#include "velk/operations/write/SendATACommand.h"

#include <string>

#include "velk/commands/ATACommand.h"
#include "velk/core/AttributeConstants.h"
#include "velk/operations/ArgumentStatus.h"
#include "velk/operations/OperationConstants.h"
#include "velk/operations/write/PassThroughArguments.h"
#include "velk/operations/write/PrivateATACommand.h"
#include "velk/schema/SchemaAttributes.h"
#include "velk/system/ATADevice.h"
#include "velk/system/ATARequest.h"

namespace Operations {

namespace {

constexpr int kRunMask = 0;

// A SATA drive with an ATA transport, of the two physical drive types.
class SendATACommandFilter : public Core::Filter {
public:
    Core::FilterReturn Apply(Common::shared_ptr<Core::Device> device) override
    {
        Core::FilterReturn result;
        const std::string type = device->GetAttributeText(ATTR_NAME_TYPE);
        const std::string interface = device->GetAttributeText(ATTR_NAME_INTERFACE);
        if (dynamic_cast<ATADevice*>(device.get()) == nullptr) {
            result.SetUnavailableReason(ATTR_VALUE_UNAVAILABLE_REASON_NOT_AN_ATA_DEVICE);
        } else if ((type != ATTR_VALUE_TYPE_PHYSICAL_DRIVE && type != ATTR_VALUE_TYPE_NON_KORVEX_PHYSICAL_DRIVE) ||
                   (interface != ATTR_VALUE_INTERFACE_SATA && interface != ATTR_VALUE_INTERFACE_SATA_SSD)) {
            result.SetUnavailableReason(ATTR_VALUE_UNAVAILABLE_REASON_NOT_APPLICABLE);
        }
        return result;
    }
};

// The send's outcome and the registers the drive returned, failed or not.
void PublishSend(ATACommand& command, ATADevice& transport, Core::OperationReturn& result)
{
    const bool sent = command.Send(transport);
    PublishResultText(result, ATTR_NAME_STATUS, sent ? ATTR_VALUE_STATUS_SUCCESS : ATTR_VALUE_STATUS_FAILURE);
    PublishResultText(result, ATTR_NAME_ATA_RESULT_REGISTERS, command.FormatReturnedRegisters());
}

}  // namespace

SendATACommand::SendATACommand() : Core::DeviceOperation(kRunMask) {}

SendATACommand::~SendATACommand() = default;

Core::OperationReturn SendATACommand::visit(Core::Device& device)
{
    using Interface::SysMod::Command::ATARequest;
    Core::OperationReturn result(ATTR_VALUE_STATUS_SUCCESS);
    auto* transport = dynamic_cast<ATADevice*>(&device);
    if (transport == nullptr) {
        return Core::OperationReturn(ATTR_VALUE_STATUS_NOT_SUPPORTED);
    }
    if (HasArgument(ATTR_NAME_ATA_REQUEST)) {
        if (auto* request = PassedObject<ATARequest>(*this, ATTR_NAME_ATA_REQUEST, result)) {
            PrivateATACommand command(*request);
            PublishSend(command, *transport, result);
            command.ReturnOutcome();
        }
        return result;
    }
    if (!HasArgument(ATTR_NAME_ATA_COMMAND)) {
        PublishArgumentStatus(ATTR_VALUE_STATUS_ARGUMENT_MISSING, ATTR_NAME_ATA_COMMAND, &result);
    } else if (auto* command = PassedObject<ATACommand>(*this, ATTR_NAME_ATA_COMMAND, result)) {
        PublishSend(*command, *transport, result);
    }
    return result;
}

std::string SendATACommand::GetName() const { return OPERATION_SEND_ATA_COMMAND; }

int SendATACommand::GetKind() const { return KIND_READ; }

Common::shared_ptr<Core::Filter> SendATACommand::pFilterImpl() const
{
    return Common::shared_ptr<Core::Filter>(new SendATACommandFilter());
}

}  // namespace Operations
