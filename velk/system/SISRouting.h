#pragma once
// How requests reach the devices behind a SIS controller: the controller's
// own virtual enclosure-processor node ("SCSI:" parent address) takes them
// by AACAPI SCSI pass-through; a drive behind it gets its command block
// inside a CSMI SSP buffer carried by controller command 0x68.

#include "velk/commands/SMPRequest.h"
#include "velk/system/NodeHandle.h"
#include "velk/system/ProtocolCommand.h"

#include <string>

namespace Core::SysMod {

// Routes a command of protocol number 2. `parent` holds the path, target
// and logical unit of the parent protocol address.
bool SendSISCommand(const NodeHandle& node, ProtocolCommand& command, const DecodedAddress& address,
                    const DecodedAddress& parent);

// An SMP request to an expander behind a SIS controller (protocol number 2
// only; any other fails with ERROR_INVALID_PARAMETER). On success the
// response frame comes back as far as the driver's response byte count
// gives: the header fields it reached, and of the response bytes at most
// the response buffer's size; the others stay as they were. A caller that
// gives `responseBytes` gets there the frame's bytes moved, header included.
bool SendSMPRequest(const std::string& address, Interface::SysMod::Command::SMPRequest& request,
                    uint32_t* responseBytes = nullptr);

}  // namespace Core::SysMod
