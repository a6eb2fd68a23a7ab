#pragma once
// Sends a controller or SCSI command on behalf of an operation and, when the
// send fails, turns the command's completion status into attributes of the
// operation's result: the raw status values as decimal text and the mapped
// ATTR_NAME_STATUS. A result that already failed sends nothing, so an
// operation ends with the status of its first failed command.

#include "velk/commands/SCSIStatus.h"
#include "velk/core/OperationReturn.h"

// Publishes the failed command's raw status and status text on the result;
// true when that text is ATTR_VALUE_STATUS_SUCCESS.
bool PublishCommandStatus(const SCSIStatus& status, Core::OperationReturn& result);

// True when the caller may go on: the result had failed before (nothing was
// sent), the command succeeded, or its failure maps to success. A controller
// command goes with its repeats to a BMICDevice, a SCSI command once to a
// SCSIDevice; a device object is sent to through its interface of that kind.
template <class Command, class Device>
bool SendCommandAndPublishStatus(Command& command, Device& device, Core::OperationReturn& result)
{
    if (!result.IsSuccess()) {
        return true;
    }
    if (command.Send(device)) {
        return true;
    }
    return PublishCommandStatus(command, result);
}
