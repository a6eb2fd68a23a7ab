#include "velk/commands/SMPCommand.h"

#include "velk/system/SCSIDevice.h"

bool SMPCommand::Execute(SCSIDevice& device)
{
    return device.ExecuteSMP(*this) && request.i32LowLevelStatus == 0;
}

bool SMPCommand::Send(SCSIDevice& device)
{
    request.i32LowLevelStatus = 0;
    return Execute(device) && request.i32LowLevelStatus == 0;
}
