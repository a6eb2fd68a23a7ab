/*
 * Publishes a failed command's completion status on an operation's result. When the low-level
 * status is nonzero, only that status is published. Otherwise the command status, SCSI status,
 * sense key, ASC and ASCQ are published. ATTR_NAME_STATUS is published in every case.
 */
#include "velk/commands/SendCommandAndPublishStatus.h"

#include <string>

#include "velk/core/AttributeConstants.h"
#include "velk/core/Conversions.h"

namespace {

void publish(Core::OperationReturn& result, const char* name, const std::string& text)
{
    Core::AttributePublisher::Publish(result, Common::pair<std::string, Core::AttributeValue>(name, text), false);
}

}  // namespace

bool PublishCommandStatus(const SCSIStatus& status, Core::OperationReturn& result)
{
    if (status.GetLowLevelStatus() != 0) {
        publish(result, ATTR_NAME_LOW_LEVEL_STATUS, Common::IntToString(status.GetLowLevelStatus()));
    } else {
        publish(result, ATTR_NAME_SCSI_COMMAND_STATUS, Common::UShortToString(status.GetCommandStatus()));
        publish(result, ATTR_NAME_SCSI_STATUS, Common::ByteToString(status.GetScsiStatus()));
        publish(result, ATTR_NAME_SCSI_SENSE_KEY, Common::ByteToString(status.GetSenseKey()));
        publish(result, ATTR_NAME_SCSI_ASC, Common::ByteToString(status.GetASC()));
        publish(result, ATTR_NAME_SCSI_ASCQ, Common::ByteToString(status.GetASCQ()));
    }
    // An unmapped status publishes ATTR_VALUE_STATUS_FAILURE, so the return is true only when the
    // status maps to the success text.
    const std::string text = status.IsStatusMapped() ? status.GetStatusText() : ATTR_VALUE_STATUS_FAILURE;
    publish(result, ATTR_NAME_STATUS, text);
    return text == ATTR_VALUE_STATUS_SUCCESS;
}
