/*
 * Passes a CSMI parameter block to its transport with this device's address and returns that
 * result.
 */
#include "velk/system/ConcreteCSMIDevice.h"

#include "velk/system/CSMITransport.h"

ConcreteCSMIDevice::ConcreteCSMIDevice(const std::string& address) : address_(address) {}

bool ConcreteCSMIDevice::Execute(const Interface::SysMod::Command::CSMIParameterBlock& parameters)
{
    return Core::SysMod::SendCSMIRequest(address_, parameters);
}
