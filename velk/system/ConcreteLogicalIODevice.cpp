/*
 * Sends block I/O to a logical drive's transport; a delivered request with a non-zero low-level
 * status counts as failure.
 */
#include "velk/system/ConcreteLogicalIODevice.h"

#include "velk/system/SCSITransport.h"

ConcreteLogicalIODevice::ConcreteLogicalIODevice(const std::string& address) : address_(address) {}

bool ConcreteLogicalIODevice::Execute(Interface::SysMod::Command::LogicalIORequest& request)
{
    return Core::SysMod::SendLogicalIORequest(address_, request) && request.i32LowLevelStatus == 0;
}
