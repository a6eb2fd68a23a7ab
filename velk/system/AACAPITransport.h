#pragma once
// The AACAPI interface of the SIS controllers' driver: miniport requests with
// the signature "AACAPI". A SCSI pass-through reaches a path, target and
// logical unit of the adapter; the probe finds the adapter's virtual
// enclosure-processor node, through which the devices behind it are reached.

#include "velk/system/DeviceAddress.h"
#include "velk/system/NodeHandle.h"

#include <cstdint>
#include <string>

namespace Core::SysMod {

// One AACAPI SCSI pass-through: what goes in, and what comes back.
struct AACAPIPassThrough {
    uint8_t path = 0;
    uint8_t target = 0;
    uint8_t lun = 0;
    const uint8_t* cdb = nullptr;
    uint8_t cdbLength = 0;        // at most 16
    uint32_t direction = 5;       // 0 in, 2 out, 4 out and back in, 5 none
    void* data = nullptr;
    uint32_t dataLength = 0;
    uint8_t* sense = nullptr;
    uint32_t senseSize = 0;
    // Out.
    uint32_t transferred = 0;     // bytes the device moved, at most dataLength
    uint32_t senseStored = 0;     // sense bytes copied into `sense`
    uint8_t scsiStatus = 0;
    uint8_t requestStatus = 0;    // the driver's; 0 means the request did not complete
    uint32_t lowLevelStatus = 0;
};

// Sends the command block. A request that cannot be formed (a command block
// over 16 bytes, a transfer without data buffer or length) fails without a
// driver call and low-level status ERROR_INVALID_PARAMETER; a call that
// returns with request status 0 fails with ERROR_IO_DEVICE. On success the
// read data (directions 0 and 4), statuses and sense come back.
bool SendAACAPIPassThrough(const NodeHandle& node, AACAPIPassThrough& request);

// A one-byte AACAPI request to the adapter of the address; true when the
// driver's return code is exactly 1.
bool SendAACAPIRequest(const std::string& address, uint8_t parameter);

// Asks a SIS adapter for its virtual enclosure-processor node. When found,
// the protocol address and the parent protocol address (fields 21 and 24)
// become its "SCSI:path:target:lun" address; otherwise (a command failing
// or its reply cut short included) nothing changes.
bool ProbeSISAdapter(DeviceAddress& fields);

}  // namespace Core::SysMod
