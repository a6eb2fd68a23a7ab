#include "velk/operations/write/ReadBMICCommand.h"

#include "velk/commands/BmicCommand.h"
#include "velk/commands/SendCommandAndPublishStatus.h"
#include "velk/operations/ArgumentStatus.h"
#include "velk/operations/OperationConstants.h"
#include "velk/operations/write/PassThroughArguments.h"
#include "velk/operations/write/TransportFilter.h"
#include "velk/schema/SchemaAttributes.h"
#include "velk/system/BMICDevice.h"

namespace Operations {

namespace {

constexpr int kRunMask = 0;

class ReadBMICCommandFilter : public TransportFilter<BMICDevice> {
public:
    ReadBMICCommandFilter() : TransportFilter(ATTR_VALUE_UNAVAILABLE_REASON_NOT_A_BMIC_DEVICE) {}
};

}  // namespace

ReadBMICCommand::ReadBMICCommand() : Core::DeviceOperation(kRunMask) {}

ReadBMICCommand::~ReadBMICCommand() = default;

Core::OperationReturn ReadBMICCommand::visit(Core::Device& device)
{
    Core::OperationReturn result(ATTR_VALUE_STATUS_SUCCESS);
    if (!HasArgument(ATTR_NAME_BMIC_COMMAND)) {
        PublishArgumentStatus(ATTR_VALUE_STATUS_ARGUMENT_MISSING, ATTR_NAME_BMIC_COMMAND, &result);
    }
    auto* transport = dynamic_cast<BMICDevice*>(&device);
    if (!result.IsSuccess() || transport == nullptr) {
        return result;
    }
    if (auto* command = PassedObject<BmicCommand>(*this, ATTR_NAME_BMIC_COMMAND, result)) {
        SendCommandAndPublishStatus(*command, *transport, result);
    }
    return result;
}

std::string ReadBMICCommand::GetName() const { return OPERATION_READ_BMIC_COMMAND; }

int ReadBMICCommand::GetKind() const { return KIND_WRITE; }

Common::shared_ptr<Core::Filter> ReadBMICCommand::pFilterImpl() const
{
    return Common::shared_ptr<Core::Filter>(new ReadBMICCommandFilter());
}

}  // namespace Operations
