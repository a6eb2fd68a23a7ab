/*
 * Sends BMIC controller commands as 10-byte CDBs through the protocol dispatcher. SendBMICRequest
 * opens the address and calls SendBMICCommand. That function builds the CDB, lends the request's
 * transfer to a ProtocolCommand, sends it and takes the transfer back. It then corrects the
 * request's data length and command status from what actually moved. A request whose three
 * statuses all come back 0 is then noted as controller activity.
 */
#include <algorithm>

#include "velk/core/Conversions.h"
#include "velk/core/DebugLog.h"
#include "velk/core/HexText.h"
#include "velk/system/ActivityPauses.h"
#include "velk/system/CommandStatus.h"
#include "velk/system/ProtocolDispatcher.h"
#include "velk/system/RequestBuffer.h"
#include "velk/system/SCSITransport.h"
#include "velk/system/ShortWrite.h"
#include "velk/system/TransportTrace.h"
#include "velk/system/OpenAddress.h"

namespace Core::SysMod {

namespace {

constexpr int TraceMask = 0x10;
constexpr uint8_t BMICCdbLength = 10;
constexpr uint8_t BMICRead = 0x26;
constexpr uint8_t BMICWrite = 0x27;

void traceBefore(const Interface::SysMod::Command::BMICRequest& request)
{
    if (!Common::IsDebugLogEnabled()) {
        return;
    }
    // A nonzero override is traced as a block count, tagged "(Blocks)".
    const std::string length = request.u32LengthOverride != 0
                                   ? "(Blocks)" + Common::NumberToString(request.u32LengthOverride)
                                   : Common::NumberToString(request.u32DataLength);
    Common::DebugLogMasked(TraceMask, "BMIC(%s,%s) Dir:%s,DBS:%s", Common::ByteToHexString(request.bOpcode).c_str(),
                           Common::DWordToHexString(request.u32Selector).c_str(), DirectionName(request.u32Direction),
                           length.c_str());
}

void traceAfter(const Interface::SysMod::Command::BMICRequest& request, bool ok)
{
    if (!Common::IsDebugLogEnabled()) {
        return;
    }
    Common::DebugLogMasked(TraceMask, "BMIC(%s) Status:%s", Common::ByteToHexString(request.bOpcode).c_str(),
                           StatusText(ok));
}

}  // namespace

void BuildBMICCdb(const Interface::SysMod::Command::BMICRequest& request, uint8_t* cdb)
{
    // Only direction in uses the read opcode; any other direction writes. Layout: byte 0
    // operation, 1 unit, 2–5 selector big-endian, 6 opcode, 7–8 length big-endian, 9 index high.
    cdb[0] = request.u32Direction == DirectionIn ? BMICRead : BMICWrite;
    cdb[1] = request.bUnit;
    PutBigEndian(cdb + 2, request.u32Selector, 4);
    cdb[6] = request.bOpcode;
    // A nonzero override takes the place of the data length. Example: 0x1000 puts 0x10 in byte 7
    // and 0x00 in byte 8.
    PutBigEndian(cdb + 7, request.u32LengthOverride != 0 ? request.u32LengthOverride : request.u32DataLength, 2);
    cdb[9] = request.bIndexHigh;
}

bool SendBMICRequest(const std::string& address, Interface::SysMod::Command::BMICRequest& request)
{
    DeviceAddress fields;
    NodeHandle node;
    OpenAddress(address, fields, node);
    const bool delivered = SendBMICCommand(node, fields, request);
    // Activity is noted only when the command was delivered and the low-level, command and SCSI
    // statuses are all 0.
    if (delivered && request.i32LowLevelStatus == 0 && request.wCommandStatus == 0 && request.bScsiStatus == 0) {
        NoteControllerActivityRequest(address, request);
    }
    return delivered;
}

bool SendBMICCommand(const NodeHandle& node, const DeviceAddress& fields,
                     Interface::SysMod::Command::BMICRequest& request)
{
    traceBefore(request);
    uint8_t cdb[BMICCdbLength];
    BuildBMICCdb(request, cdb);

    const uint16_t protocol = ProtocolNumber(fields);
    ProtocolCommand command;
    command.protocol = protocol;
    // Both the protocol address and the parent address are the controller's own address.
    command.protocolAddress = fields[FieldProtocolAddress];
    command.parentProtocolAddress = fields[FieldProtocolAddress];
    command.kind = "ARRAY_CONTROLLER";
    command.direction = request.u32Direction;
    command.cdb = cdb;
    command.cdbLength = BMICCdbLength;
    // The transfer is given back right after the send, whether or not the send succeeded.
    TakeTransfer(command, request);
    command.commandStatus = &request.wCommandStatus;
    const uint32_t asked = request.u32DataLength;
    // This starts at the asked length, so a path that reports nothing keeps the full length.
    uint32_t transferred = asked;
    command.transferred = &transferred;
    const bool ok = SendProtocolCommand(node, command);
    ReturnTransfer(command, request);
    // A controller command fills its request afresh at every send, and its
    // read leaves in the data length the bytes moved (the controller
    // pass-through reports them apart, the other paths in the command's
    // length); one the controller answered moved short shows a data
    // underrun, on every path.
    const bool answeredRead = ok && request.u32Direction == DirectionIn && request.bScsiStatus == 0;
    if (request.u32Direction != DirectionOut) {
        // Example: asked 512, command length 512 and 256 moved on an answered read gives a data
        // length of 256 and, off CISS, an underrun status. A direction-out request keeps its
        // length.
        request.u32DataLength = answeredRead ? std::min(command.dataLength, transferred) : command.dataLength;
    }
    // A CISS command keeps the status the controller wrote through the commandStatus pointer.
    if (protocol != ProtocolCISS) {
        request.wCommandStatus = answeredRead && request.u32DataLength < asked ? CommandStatusDataUnderrun : 0;
    }
    if (command.dataOutShort) {
        MarkShortWrite(request);
    }
    traceAfter(request, ok);
    return ok;
}

}  // namespace Core::SysMod
