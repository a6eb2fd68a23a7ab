#include "velk/system/ConcreteATADevice.h"

#include "velk/commands/ATACommand.h"
#include "velk/system/ATATransport.h"

ConcreteATADevice::ConcreteATADevice(const std::string& address) : address_(address) {}

bool ConcreteATADevice::Execute(ATACommand& command)
{
    return Core::SysMod::SendATARequest(address_, *command.GetRequest());
}
