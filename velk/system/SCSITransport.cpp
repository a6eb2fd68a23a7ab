/*
 * Turns a SCSI request block into a protocol command for an opened device address and sends it
 * through the dispatcher. SendSCSIRequest opens the node for the address and hands off to
 * SendSCSICommand. SendSCSICommand traces the command block and the addresses, fills the command
 * from the request and wraps the send between TakeTransfer and ReturnTransfer. Afterwards it clips
 * the caller's transferred count and marks short writes on the request.
 */
#include "velk/system/SCSITransport.h"

#include "velk/core/Conversions.h"
#include "velk/core/DebugLog.h"
#include "velk/core/HexText.h"
#include "velk/system/ProtocolDispatcher.h"
#include "velk/system/ShortWrite.h"
#include "velk/system/TransportTrace.h"
#include "velk/system/OpenAddress.h"

#include <algorithm>

namespace Core::SysMod {

namespace {

constexpr int TraceMask = 0x20;

}  // namespace

bool SendSCSIRequest(const std::string& address, Interface::SysMod::Command::SCSIRequest& request,
                     uint32_t* transferred)
{
    DeviceAddress fields;
    NodeHandle node;
    OpenAddress(address, fields, node);
    // Callers going through the address get no controller command status.
    return SendSCSICommand(node, fields, request, nullptr, transferred);
}

bool SendSCSICommand(const NodeHandle& node, const DeviceAddress& fields,
                     Interface::SysMod::Command::SCSIRequest& request, uint16_t* commandStatus,
                     uint32_t* transferred)
{
    const bool tracing = Common::IsDebugLogEnabled();
    // The hex text is built only when logging is on and is reused for the closing trace line.
    const std::string cdbText = tracing ? HexBytes(request.pCdb, request.u8CdbLength) : std::string();
    if (tracing) {
        Common::DebugLogMasked(TraceMask, "SCSI(%s)", cdbText.c_str());
    }
    const uint16_t protocol = ProtocolNumber(fields);
    Common::DebugLogMasked(TraceMask, "Protocol (%s) Address: %s", ProtocolName(protocol),
                           fields[FieldProtocolAddress].c_str());
    // The parent address is logged only when it differs from the device's own.
    if (fields[FieldParentProtocolAddress] != fields[FieldProtocolAddress]) {
        Common::DebugLogMasked(TraceMask, "Parent Protocol Address: %s", fields[FieldParentProtocolAddress].c_str());
    }

    // Cleared first so that a resent request does not keep an earlier underrun mark.
    request.wCommandStatus = 0;
    ProtocolCommand command = CommandForAddress(fields);
    command.direction = request.u32Direction;
    command.cdb = request.pCdb;
    command.cdbLength = request.u8CdbLength;
    TakeTransfer(command, request);
    command.commandStatus = commandStatus;
    // The controller pass-through and the plain SCSI path say what moved
    // here; the others lower the data length to it.
    uint32_t moved = request.u32DataLength;
    if (transferred != nullptr) {
        // The path gets a place to report bytes moved only when the caller wants the count.
        command.transferred = &moved;
    }
    const bool ok = SendProtocolCommand(node, command);
    ReturnTransfer(command, request);
    if (transferred != nullptr) {
        *transferred = std::min(moved, command.dataLength);
    }
    // The paths set this flag only for data sent out that the device took in part.
    if (command.dataOutShort) {
        MarkShortWrite(request);
    }

    if (tracing) {
        Common::DebugLogMasked(TraceMask, "SCSI(%s) Status:%s,bStatus:%u,LLCode:0x%s", cdbText.c_str(), StatusText(ok),
                               request.bScsiStatus, Common::DWordToHexString(command.lowLevelStatus).c_str());
    }
    return ok;
}

}  // namespace Core::SysMod
