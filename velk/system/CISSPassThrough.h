#pragma once
// The controller pass-through of the CISS driver: a SCSI command block for a
// device behind a RAID controller, or for the controller itself, carried by
// an IOCTL_SCSI_MINIPORT request with the signature "BRLCISS".

#include "velk/system/NodeHandle.h"
#include "velk/system/RequestContext.h"

#include <cstdint>

namespace Core::SysMod {

// Sends the command block to the device of the 8-byte CISS address (all zero:
// the controller). The controller is always given 180 seconds. Succeeds when
// the driver took the request; only then are the data (directions 0 and 4),
// SCSI status, command status and up to 40 sense bytes returned, and the
// data bytes the device moved left in the context (on a data underrun, all
// but the residual count the controller reports). A driver return code
// other than 0 fails with that code as the low-level status.
bool SendCISSPassThrough(RequestContext& context, const NodeHandle& node, const uint8_t* deviceAddress,
                         uint32_t direction, const uint8_t* cdb, uint8_t cdbLength, void* data, uint32_t dataLength,
                         uint8_t* sense, uint32_t senseSize, uint8_t& scsiStatus, uint16_t& commandStatus);

}  // namespace Core::SysMod
