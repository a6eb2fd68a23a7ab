#include "velk/operations/write/WriteBMICCommand.h"

#include "velk/commands/BMICRequest.h"
#include "velk/commands/BmicCommand.h"
#include "velk/commands/SendCommandAndPublishStatus.h"
#include "velk/operations/ArgumentStatus.h"
#include "velk/operations/OperationConstants.h"
#include "velk/operations/write/PassThroughArguments.h"
#include "velk/operations/write/PrivateBMICCommand.h"
#include "velk/operations/write/TransportFilter.h"
#include "velk/schema/SchemaAttributes.h"
#include "velk/system/BMICDevice.h"

namespace Operations {

namespace {

constexpr int kRunMask = 7;

class WriteBMICCommandFilter : public TransportFilter<BMICDevice> {
public:
    WriteBMICCommandFilter() : TransportFilter(ATTR_VALUE_UNAVAILABLE_REASON_NOT_A_BMIC_DEVICE) {}
};

}  // namespace

WriteBMICCommand::WriteBMICCommand() : Core::DeviceOperation(kRunMask) {}

WriteBMICCommand::~WriteBMICCommand() = default;

Core::OperationReturn WriteBMICCommand::visit(Core::Device& device)
{
    using Interface::SysMod::Command::BMICRequest;
    Core::OperationReturn result(ATTR_VALUE_STATUS_SUCCESS);
    auto* transport = dynamic_cast<BMICDevice*>(&device);
    if (transport == nullptr) {
        return result;
    }
    if (HasArgument(ATTR_NAME_BMIC_COMMAND)) {
        if (auto* command = PassedObject<BmicCommand>(*this, ATTR_NAME_BMIC_COMMAND, result)) {
            SendCommandAndPublishStatus(*command, *transport, result);
        }
    } else if (HasArgument(ATTR_NAME_BMIC_REQUEST)) {
        if (auto* request = PassedObject<BMICRequest>(*this, ATTR_NAME_BMIC_REQUEST, result)) {
            PrivateBMICCommand command(*request);
            SendCommandAndPublishStatus(command, *transport, result);
            command.ReturnStatus();
        }
    } else {
        PublishArgumentStatus(ATTR_VALUE_STATUS_ARGUMENT_INVALID, ATTR_NAME_BMIC_COMMAND, &result);
    }
    return result;
}

std::string WriteBMICCommand::GetName() const { return OPERATION_WRITE_BMIC_COMMAND; }

int WriteBMICCommand::GetKind() const { return KIND_WRITE; }

Common::shared_ptr<Core::Filter> WriteBMICCommand::pFilterImpl() const
{
    return Common::shared_ptr<Core::Filter>(new WriteBMICCommandFilter());
}

}  // namespace Operations
