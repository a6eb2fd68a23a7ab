/*
 * Sends an NVMe request straight to its transport, passing the address of the command's
 * transferred-bytes counter.
 */
#include "velk/system/ConcreteNVMEDevice.h"

#include "velk/commands/NVMECommand.h"
#include "velk/system/NVMETransport.h"

ConcreteNVMEDevice::ConcreteNVMEDevice(const std::string& address) : address_(address) {}

bool ConcreteNVMEDevice::Execute(NVMECommand& command)
{
    return Core::SysMod::SendNVMERequest(address_, *command.GetRequest(), &command.Transferred());
}
