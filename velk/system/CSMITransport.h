#pragma once
// CSMI requests (IOCTL_SCSI_MINIPORT, time-out 60 seconds) to SAS host bus
// adapters and to controllers run by a PQI driver: probes of the driver,
// controller and its status, SSP pass-through to a device by phy and SAS
// address, and pausing or resuming background activity.

#include "velk/commands/CSMIParameterBlock.h"
#include "velk/system/NodeHandle.h"
#include "velk/system/RequestBuffer.h"
#include "velk/system/RequestContext.h"

#include <cstdint>
#include <string>

namespace Core::SysMod {

// CSMI opcodes.
enum CSMIOpcode : uint32_t {
    CSMIGetDriverInfo = 1,
    CSMIGetControllerConfig = 2,
    CSMIGetControllerStatus = 3,
    CSMIGetPhyInfo = 0x14,
    CSMISmpPassThrough = 0x17,
    CSMISspPassThrough = 0x18,
    CSMIPauseBackground = 0x25,
    CSMIResumeBackground = 0x26,
};

// Fills the header ("CSMISAS") and sends the buffer; the driver's return code
// comes back in returnCode and the bytes it returned in the context, for the
// caller to judge. The result is whether the request reached the driver.
bool SendCSMIIoctl(RequestContext& context, const NodeHandle& node, uint32_t opcode, RequestBuffer& buffer,
                   uint32_t& returnCode);

// The 9 bytes that name a CSMI target: phy number, then the 8-byte SAS
// address (or, for a PQI controller, the device's 8-byte address).
struct CSMITarget {
    uint8_t phy = 0;
    uint8_t address[8] = {};
};

// SSP pass-through of a command block. On success the read data is copied
// back (at most dataLength bytes), dataLength becomes the bytes the driver
// moved (never more than it was), and the sense data, when the driver has
// some, fills at most senseSize bytes. A return code other than 0 fails with
// that code as the low-level status.
bool SendCSMISSPPassThrough(RequestContext& context, const NodeHandle& node, uint32_t direction,
                            const CSMITarget& target, const uint8_t* cdb, uint8_t cdbLength, void* data,
                            uint32_t& dataLength, uint8_t* sense, uint32_t senseSize, uint8_t& scsiStatus);

// The probes of the adapter scan. Each fills `reply` with its whole buffer
// as the driver returned it (payload from offset 28); the context's signature
// flag chooses the maker's signature "BRLCSMI" over the industry's, and the
// bytes the driver returned land in its bytesReturned. The result is whether
// the request reached the driver.
bool ProbeCSMIDriverInfo(RequestContext& context, const NodeHandle& node, RequestBuffer& reply);
bool ProbeCSMIControllerConfig(RequestContext& context, const NodeHandle& node, RequestBuffer& reply);
bool ProbeCSMIVendorControllerConfig(RequestContext& context, const NodeHandle& node, RequestBuffer& reply);
bool ProbeCSMIControllerStatus(RequestContext& context, const NodeHandle& node, RequestBuffer& reply);

// Pauses (byte 0 of the block not 0) or resumes the background activity of
// the device whose protocol address is "CSMI:" phy ":" SAS address.
bool SendCSMIRequest(const std::string& address, const Interface::SysMod::Command::CSMIParameterBlock& parameters);

}  // namespace Core::SysMod
