#pragma once
// A SCSI command block on its way to a device by the protocol of its
// address, and what comes back. The protocol dispatcher fills the outputs.

#include "velk/system/CSMITransport.h"

#include <cstdint>
#include <string>

namespace Core::SysMod {

struct ProtocolCommand {
    uint16_t protocol = 0;              // field 20 of the address
    std::string protocolAddress;        // field 21
    std::string parentProtocolAddress;  // field 24
    std::string kind;                   // field 23; carried along, not used for routing
    uint32_t direction = 5;             // 0 in, 2 out, 4 out and back in, 5 none
    const uint8_t* cdb = nullptr;
    uint8_t cdbLength = 0;
    void* data = nullptr;
    uint32_t dataLength = 0;            // in; out: bytes moved, where the path reports them
    uint32_t timeout = 0;               // seconds; reaches the device on protocol 5 only
    uint8_t* sense = nullptr;
    uint32_t senseLength = 0;           // buffer size in; out: bytes stored (protocol 5)
    // Out. The caller sets scsiStatus to its current value: a path that
    // fails before the device answers leaves it so.
    uint8_t scsiStatus = 0;
    uint16_t* commandStatus = nullptr;  // written on protocols 0 and 1 when not null
    // Written on protocols 0, 1 and 5 when not null and the request went
    // through: the bytes the device moved, as the controller pass-through
    // or the driver reports them (those paths leave dataLength as asked).
    uint32_t* transferred = nullptr;
    uint32_t lowLevelStatus = 0;
    // Out, every path: a command that sent data out (direction 2) which the
    // device took only in part. The controller pass-through says so by a
    // data underrun, the other paths by fewer bytes moved than sent.
    bool dataOutShort = false;
};

// A request record's transfer (data, time-out, sense, SCSI status) moved into
// a command before it is sent, and what the command brought back moved out.
// Controller and SCSI requests name these fields alike.
template <typename Request>
void TakeTransfer(ProtocolCommand& command, const Request& request)
{
    command.data = request.pData;
    command.dataLength = request.u32DataLength;
    command.timeout = request.u32Timeout;
    command.sense = request.pSense;
    command.senseLength = request.u32SenseLength;
    command.scsiStatus = request.bScsiStatus;
}

// The request keeps the data length its command block names, a read as a
// write, so that a resend asks for the whole reply or carries the whole data;
// the bytes the device moved come back apart from it.
template <typename Request>
void ReturnTransfer(const ProtocolCommand& command, Request& request)
{
    request.u32SenseLength = command.senseLength;
    request.bScsiStatus = command.scsiStatus;
    request.i32LowLevelStatus = static_cast<int32_t>(command.lowLevelStatus);
}

// A protocol address decoded by its first four characters.
struct DecodedAddress {
    bool device = false;  // "CISS:" hex or "BMIC:" logical drive: the 8-byte device address
    uint8_t deviceAddress[8] = {};
    bool scsi = false;    // "SCSI:path:target:lun"
    uint8_t path = 0;
    uint8_t target = 0xFF;
    uint8_t lun = 0;
    bool csmi = false;    // "CSMI:phy:SAS address"
    CSMITarget csmiTarget;
};

DecodedAddress DecodeProtocolAddress(const std::string& protocolAddress);

}  // namespace Core::SysMod
