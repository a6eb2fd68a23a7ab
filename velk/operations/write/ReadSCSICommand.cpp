#include "velk/operations/write/ReadSCSICommand.h"

#include <cstdint>
#include <string>

#include "velk/commands/SCSIRequest.h"
#include "velk/commands/SCSIRequestSense.h"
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

constexpr int kRunMask = 0;
constexpr uint32_t kSenseLength = 128;

class ReadSCSICommandFilter : public TransportFilter<SCSIDevice> {
public:
    ReadSCSICommandFilter() : TransportFilter(ATTR_VALUE_UNAVAILABLE_REASON_NOT_A_SCSI_DEVICE) {}
};

// After a non-zero status: the key, ASC and ASCQ of fresh fixed-format sense,
// when the REQUEST SENSE succeeds.
void PublishFreshSense(SCSIDevice& transport, Core::OperationReturn& result)
{
    uint8_t sense[kSenseLength] = {};
    SCSIRequestSense requestSense(sense, kSenseLength);
    if (!requestSense.Send(transport)) {
        return;
    }
    PublishResultText(result, ATTR_NAME_SCSI_SENSE_KEY, std::to_string(sense[2] & 0x0F));
    PublishResultText(result, ATTR_NAME_SCSI_ASC, std::to_string(sense[12]));
    PublishResultText(result, ATTR_NAME_SCSI_ASCQ, std::to_string(sense[13]));
}

}  // namespace

ReadSCSICommand::ReadSCSICommand() : Core::DeviceOperation(kRunMask) {}

ReadSCSICommand::~ReadSCSICommand() = default;

Core::OperationReturn ReadSCSICommand::visit(Core::Device& device)
{
    using Interface::SysMod::Command::SCSIRequest;
    Core::OperationReturn result(ATTR_VALUE_STATUS_SUCCESS);
    auto* transport = dynamic_cast<SCSIDevice*>(&device);
    if (transport == nullptr) {
        result = Core::OperationReturn(ATTR_VALUE_STATUS_FAILURE);
        PublishResultText(result, ATTR_NAME_OPERATION_FAILURE_REASON,
                          ATTR_VALUE_OPERATION_FAILURE_REASON_INVALID_SCSI_DEVICE);
        return result;
    }
    if (HasArgument(ATTR_NAME_SCSI_REQUEST)) {
        if (auto* request = PassedObject<SCSIRequest>(*this, ATTR_NAME_SCSI_REQUEST, result)) {
            PrivateSCSICommand command(*request);
            SendCommandAndPublishStatus(command, *transport, result);
            command.ReturnStatus();
            const uint8_t status = command.GetRequest()->bScsiStatus;
            PublishResultText(result, ATTR_NAME_SCSI_STATUS, std::to_string(status));
            if (status != 0) {
                PublishFreshSense(*transport, result);
            }
        }
    } else if (HasArgument(ATTR_NAME_SCSI_COMMAND)) {
        if (auto* command = PassedObject<ScsiCommand>(*this, ATTR_NAME_SCSI_COMMAND, result)) {
            SendCommandAndPublishStatus(*command, *transport, result);
        }
    } else {
        PublishArgumentStatus(ATTR_VALUE_STATUS_ARGUMENT_INVALID, ATTR_NAME_SCSI_COMMAND, &result);
    }
    return result;
}

std::string ReadSCSICommand::GetName() const { return OPERATION_READ_SCSI_COMMAND; }

int ReadSCSICommand::GetKind() const { return KIND_WRITE; }

Common::shared_ptr<Core::Filter> ReadSCSICommand::pFilterImpl() const
{
    return Common::shared_ptr<Core::Filter>(new ReadSCSICommandFilter());
}

}  // namespace Operations
