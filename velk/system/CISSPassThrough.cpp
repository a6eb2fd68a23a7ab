/*
 * Builds a miniport request that carries a SCSI command block to a device behind a RAID
 * controller, sends it and unpacks the reply. SendCISSPassThrough lays out the header, the 8-byte
 * device address, the controller time-out, the command block and the driver's direction code, then
 * copies any write data into the data area at offset 148. After the send, a driver return code
 * other than 0 turns success into failure. Otherwise read data, SCSI status, command status, sense
 * bytes and the moved byte count are copied out. The two trace helpers log before and after the
 * send, and only when debug logging is on.
 */
#include "velk/system/CISSPassThrough.h"

#include "velk/core/DebugLog.h"
#include "velk/core/HexText.h"
#include "velk/system/CommandStatus.h"
#include "velk/system/MiniportRequest.h"
#include "velk/system/TransportTrace.h"

#include <algorithm>

namespace Core::SysMod {

namespace {

constexpr uint32_t ControllerTimeout = 180;
constexpr uint32_t PassThroughControlCode = 2;
constexpr int TraceMask = 0x20;

// The request after the header; the data area follows it.
constexpr std::size_t AddressOffset = 28;
constexpr std::size_t RequestTimeoutOffset = 36;
constexpr std::size_t CdbLengthOffset = 38;
constexpr std::size_t CdbOffset = 40;
constexpr std::size_t TransferDirectionOffset = 56;
constexpr std::size_t ScsiStatusOffset = 76;
constexpr std::size_t CommandStatusOffset = 78;
constexpr std::size_t ResidualOffset = 80;  // the data bytes the device did not move
constexpr std::size_t SenseOffset = 92;
constexpr std::size_t SenseSize = 40;
constexpr std::size_t DataOffset = 148;
constexpr std::size_t MaxCdbLength = 16;
constexpr uint32_t NoDataAreaSize = 8;

// The data bytes the device moved: all of them but the residual count on a
// data underrun or when the device ended the command with a status of its
// own, all on success or an overrun, none when the controller ended the
// command otherwise.
uint32_t dataMoved(const RequestBuffer& buffer, uint16_t commandStatus, uint32_t dataLength)
{
    // Example: dataLength 512 on a data underrun with residual 200 gives 312. A residual of 900 is
    // clamped to 512 and gives 0, so the subtraction never wraps.
    switch (commandStatus) {
    case CommandStatusSuccess:
    case CommandStatusDataOverrun:
        return dataLength;
    case CommandStatusTargetStatus:
    case CommandStatusDataUnderrun:
        return dataLength - std::min(buffer.get32(ResidualOffset), dataLength);
    default:
        return 0;
    }
}

void traceBefore(const uint8_t* cdb, std::size_t cdbLength, uint32_t direction, uint32_t dataLength,
                 uint32_t senseSize)
{
    if (!Common::IsDebugLogEnabled()) {
        return;
    }
    Common::DebugLogMasked(TraceMask, "SCSIPT(%s) Dir:%s,DBS:%u,SBS:%u", HexBytes(cdb, cdbLength).c_str(),
                           DirectionName(direction), dataLength, senseSize);
}

void traceAfter(const uint8_t* cdb, std::size_t cdbLength, bool ok, uint32_t lowLevelStatus, uint32_t dataLength)
{
    if (!Common::IsDebugLogEnabled()) {
        return;
    }
    // The failure text, with the low-level code in hex, is appended only when the request failed.
    const std::string failure = ok ? "" : ",LLCode:0x" + Common::DWordToHexString(lowLevelStatus);
    Common::DebugLogMasked(TraceMask, "SCSIPT(%s) Status:%s%s,DBS:%u", HexBytes(cdb, cdbLength).c_str(),
                           StatusText(ok), failure.c_str(), dataLength);
}

}  // namespace

bool SendCISSPassThrough(RequestContext& context, const NodeHandle& node, const uint8_t* deviceAddress,
                         uint32_t direction, const uint8_t* cdb, uint8_t cdbLength, void* data, uint32_t dataLength,
                         uint8_t* sense, uint32_t senseSize, uint8_t& scsiStatus, uint16_t& commandStatus)
{
    if (!IsNodeOpen(node)) {
        context.lowLevelStatus = node.lastError;
        return false;
    }
    // Cleared so that a code left from an earlier request is not reported with a success.
    context.lowLevelStatus = 0;
    // A longer block is cut to 16 bytes. With cdbLength 20, 16 bytes are copied, the length byte
    // says 16, and both traces show those 16.
    const std::size_t cdbBytes = std::min<std::size_t>(cdbLength, MaxCdbLength);
    traceBefore(cdb, cdbBytes, direction, dataLength, senseSize);

    // A request with no data and zero length still gets an 8-byte data area (buffer 156 bytes).
    // Every other request gets 148 + dataLength bytes, so a read of dataLength bytes from offset
    // 148 stays inside the buffer.
    const uint32_t dataArea = direction == DirectionNone && dataLength == 0 ? NoDataAreaSize : dataLength;
    RequestBuffer buffer(DataOffset + dataArea);
    FillMiniportHeader(buffer, "BRLCISS", ControllerTimeout, PassThroughControlCode);
    buffer.putBytes(AddressOffset, deviceAddress, 8);
    buffer.put16(RequestTimeoutOffset, ControllerTimeout);
    buffer[CdbLengthOffset] = static_cast<uint8_t>(cdbBytes);
    buffer.putBytes(CdbOffset, cdb, cdbBytes);
    buffer.put32(TransferDirectionOffset, DriverDirection(direction, PassThroughDirections));
    // Write data is copied only for a writing direction with a non-null buffer; otherwise the data
    // area is left as constructed.
    if (WritesData(direction) && data != nullptr) {
        buffer.putBytes(DataOffset, data, dataLength);
    }

    // On a failed send the low-level status is whatever SendMiniportRequest set.
    bool ok = SendMiniportRequest(node, buffer, context.lowLevelStatus);
    if (ok) {
        const uint32_t returnCode = buffer.get32(MiniportReturnCodeOffset);
        if (returnCode != 0) {
            // The driver refused the request: its code is the only trace of the failure.
            context.lowLevelStatus = returnCode;
            ok = false;
        }
    }
    // scsiStatus, commandStatus, the sense bytes and context.dataMoved are written only on
    // success; on failure the caller's values are left untouched.
    if (ok) {
        if (ReadsData(direction) && data != nullptr) {
            buffer.getBytes(DataOffset, data, dataLength);
        }
        scsiStatus = buffer[ScsiStatusOffset];
        commandStatus = buffer.get16(CommandStatusOffset);
        context.dataMoved = dataMoved(buffer, commandStatus, dataLength);
        if (sense != nullptr) {
            // At most 40 sense bytes are copied, or senseSize when that is smaller.
            buffer.getBytes(SenseOffset, sense, std::min<std::size_t>(senseSize, SenseSize));
        }
    }
    // The trace shows the requested data length, not the bytes moved.
    traceAfter(cdb, cdbBytes, ok, context.lowLevelStatus, dataLength);
    return ok;
}

}  // namespace Core::SysMod
