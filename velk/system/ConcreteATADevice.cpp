/*
 * Sends an ATA request straight to its transport, bypassing the read cache, and records the data
 * bytes moved.
 */
#include "velk/system/ConcreteATADevice.h"

#include "velk/commands/ATACommand.h"
#include "velk/system/ATATransport.h"

ConcreteATADevice::ConcreteATADevice(const std::string& address) : address_(address) {}

bool ConcreteATADevice::Execute(ATACommand& command)
{
    uint32_t moved = 0;
    const bool ok = Core::SysMod::SendATARequest(address_, *command.GetRequest(), &moved);
    // Recorded even when the send fails; moved stays 0 unless the transport sets it.
    command.RecordDataInMoved(moved);
    return ok;
}
