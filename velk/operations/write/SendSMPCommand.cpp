#include "velk/operations/write/SendSMPCommand.h"

#include "velk/commands/SMPCommand.h"
#include "velk/commands/SMPRequest.h"
#include "velk/core/AttributeConstants.h"
#include "velk/core/Device.h"
#include "velk/operations/ArgumentStatus.h"
#include "velk/operations/OperationConstants.h"
#include "velk/operations/write/PassThroughArguments.h"
#include "velk/operations/write/PrivateSMPCommand.h"
#include "velk/schema/Expander.h"
#include "velk/schema/SchemaAttributes.h"
#include "velk/system/SCSIDevice.h"

namespace Operations {

namespace {

constexpr int kRunMask = 0;

// A device whose SCSI transport takes SAS management protocol requests.
class SendSMPCommandFilter : public Core::Filter {
public:
    Core::FilterReturn Apply(Common::shared_ptr<Core::Device> device) override
    {
        Core::FilterReturn result;
        auto* transport = dynamic_cast<SCSIDevice*>(device.get());
        if (transport == nullptr || !transport->SupportsSMP()) {
            result.SetUnavailableReason(ATTR_VALUE_UNAVAILABLE_REASON_NOT_APPLICABLE);
        }
        return result;
    }
};

void PublishSend(SMPCommand& command, SCSIDevice& transport, Core::OperationReturn& result)
{
    const bool sent = command.Send(transport);
    PublishResultText(result, ATTR_NAME_STATUS, sent ? ATTR_VALUE_STATUS_SUCCESS : ATTR_VALUE_STATUS_FAILURE);
}

}  // namespace

SendSMPCommand::SendSMPCommand() : Core::DeviceOperation(kRunMask) {}

SendSMPCommand::~SendSMPCommand() = default;

Core::OperationReturn SendSMPCommand::visit(Schema::Expander& expander)
{
    using Interface::SysMod::Command::SMPRequest;
    Core::OperationReturn result(ATTR_VALUE_STATUS_SUCCESS);
    auto* transport = dynamic_cast<SCSIDevice*>(&expander);
    if (transport == nullptr) {
        return Core::OperationReturn(ATTR_VALUE_STATUS_NOT_SUPPORTED);
    }
    if (HasArgument(ATTR_NAME_SMP_REQUEST)) {
        if (auto* request = PassedObject<SMPRequest>(*this, ATTR_NAME_SMP_REQUEST, result)) {
            PrivateSMPCommand command(*request);
            PublishSend(command, *transport, result);
            command.ReturnResponseHeader();
        }
        return result;
    }
    if (!HasArgument(ATTR_NAME_SMP_COMMAND)) {
        PublishArgumentStatus(ATTR_VALUE_STATUS_ARGUMENT_MISSING, ATTR_NAME_SMP_COMMAND, &result);
    } else if (auto* command = PassedObject<SMPCommand>(*this, ATTR_NAME_SMP_COMMAND, result)) {
        PublishSend(*command, *transport, result);
    }
    return result;
}

std::string SendSMPCommand::GetName() const { return OPERATION_SEND_SMP_COMMAND; }

int SendSMPCommand::GetKind() const { return KIND_READ; }

Common::shared_ptr<Core::Filter> SendSMPCommand::pFilterImpl() const
{
    return Common::shared_ptr<Core::Filter>(new SendSMPCommandFilter());
}

}  // namespace Operations
