#include "velk/operations/write/WriteSCSICommand.h"

#include "velk/commands/SCSIRequest.h"
#include "velk/commands/ScsiCommand.h"
#include "velk/commands/SendCommandAndPublishStatus.h"
#include "velk/operations/ArgumentStatus.h"
#include "velk/operations/OperationConstants.h"
#include "velk/operations/write/PassThroughArguments.h"
#include "velk/operations/write/PrivateSCSICommand.h"
#include "velk/operations/write/TransportFilter.h"
#include "velk/schema/SchemaAttributes.h"
#include "velk/system/SCSIDevice.h"

namespace Operations {

namespace {

constexpr int kRunMask = 7;

class WriteSCSICommandFilter : public TransportFilter<SCSIDevice> {
public:
    WriteSCSICommandFilter() : TransportFilter(ATTR_VALUE_UNAVAILABLE_REASON_NOT_A_SCSI_DEVICE) {}
};

}  // namespace

WriteSCSICommand::WriteSCSICommand() : Core::DeviceOperation(kRunMask) {}

WriteSCSICommand::~WriteSCSICommand() = default;

Core::OperationReturn WriteSCSICommand::visit(Core::Device& device)
{
    using Interface::SysMod::Command::SCSIRequest;
    Core::OperationReturn result(ATTR_VALUE_STATUS_SUCCESS);
    auto* transport = dynamic_cast<SCSIDevice*>(&device);
    if (transport == nullptr) {
        return result;
    }
    if (HasArgument(ATTR_NAME_SCSI_REQUEST)) {
        if (auto* request = PassedObject<SCSIRequest>(*this, ATTR_NAME_SCSI_REQUEST, result)) {
            PrivateSCSICommand command(*request);
            SendCommandAndPublishStatus(command, *transport, result);
            command.ReturnStatus();
        }
        return result;
    }
    if (!HasArgument(ATTR_NAME_SCSI_COMMAND)) {
        PublishArgumentStatus(ATTR_VALUE_STATUS_ARGUMENT_MISSING, ATTR_NAME_SCSI_COMMAND, &result);
    } else if (auto* command = PassedObject<ScsiCommand>(*this, ATTR_NAME_SCSI_COMMAND, result)) {
        SendCommandAndPublishStatus(*command, *transport, result);
    }
    return result;
}

std::string WriteSCSICommand::GetName() const { return OPERATION_WRITE_SCSI_COMMAND; }

int WriteSCSICommand::GetKind() const { return KIND_WRITE; }

Common::shared_ptr<Core::Filter> WriteSCSICommand::pFilterImpl() const
{
    return Common::shared_ptr<Core::Filter>(new WriteSCSICommandFilter());
}

}  // namespace Operations
