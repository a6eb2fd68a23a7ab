#pragma once
// The one road of every SCSI command block: by the protocol number of the
// device's address it goes through the controller pass-through (0, 1), the
// SIS routing over AACAPI (2), CSMI SSP pass-through (3, 4) or plain SCSI
// pass-through (5). Requests that no path can carry fail without a driver
// call and with low-level status ERROR_INVALID_PARAMETER.

#include "velk/system/DeviceAddress.h"
#include "velk/system/NodeHandle.h"
#include "velk/system/ProtocolCommand.h"

#include <cstdint>

namespace Core::SysMod {

bool SendProtocolCommand(const NodeHandle& node, ProtocolCommand& command);

// A command for the device of the address: its protocol number, protocol
// address, parent protocol address and kind.
ProtocolCommand CommandForAddress(const DeviceAddress& fields);

// The name the debug log gives a protocol number; "Unknown" when it has none.
const char* ProtocolName(uint16_t protocol);

// Plain SCSI pass-through to the path, target and logical unit of a "SCSI:"
// protocol address (0:0:0 otherwise), with the caller's time-out (1 second
// for 0). Succeeds when the driver took it and the SCSI status is 0.
bool SendSCSIPassThrough(const NodeHandle& node, ProtocolCommand& command);

}  // namespace Core::SysMod
