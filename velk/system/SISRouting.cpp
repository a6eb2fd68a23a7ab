/*
 * Routes protocol-2 commands for a SIS controller and sends SMP requests to expanders behind it.
 * SendSISCommand picks between passThrough, an AACAPI pass-through to the address's own or the
 * parent's path, target and logical unit, and tunnel. Tunnel packs the command block and data into
 * a zeroed CSMI SSP buffer, which sendCarrier carries to the parent as controller write command
 * 0x68 and which comes back in place. SendSMPRequest fills a CSMI SMP buffer and uses the same
 * carrier. Buffer words are little-endian, while response lengths are big-endian byte pairs.
 */
#include "velk/system/SISRouting.h"

#include "velk/core/Conversions.h"
#include "velk/core/DebugLog.h"
#include "velk/core/HexText.h"
#include "velk/system/AACAPITransport.h"
#include "velk/system/CSMIPassThroughLayout.h"
#include "velk/system/DeviceAddress.h"
#include "velk/system/MiniportRequest.h"
#include "velk/system/TransportTrace.h"
#include "velk/system/OpenAddress.h"

#include "platform/types.h"

#include <algorithm>

namespace Core::SysMod {

namespace {

using namespace CSMILayout;

constexpr int DumpMask = 0x2000;
// Written at buffer offset 12, which the dump labels as the timeout.
constexpr uint32_t TunnelTimeout = 60;
// Each opcode goes both into buffer offset 16 and into byte 5 of the carrier block.
constexpr uint32_t SspOpcode = 24;
constexpr uint32_t SmpOpcode = 23;
// Buffer bytes beyond the data: 512 data bytes make an 884-byte buffer.
constexpr std::size_t TunnelOverhead = 372;
constexpr uint8_t CarrierOpcode = 0x68;
constexpr uint32_t CarrierSenseSize = 32;

// A controller write command 0x68 carrying `size` bytes.
void buildCarrier(uint8_t* cdb, uint8_t csmiOpcode, std::size_t size)
{
    // Cleared first because only five bytes of the 16 are set below.
    std::fill(cdb, cdb + 16, 0);
    cdb[0] = 0x27;
    cdb[5] = csmiOpcode;
    cdb[6] = CarrierOpcode;
    // The size goes most significant byte first in bytes 7 and 8: 884 becomes 0x03, 0x74.
    cdb[7] = static_cast<uint8_t>(size >> 8);
    cdb[8] = static_cast<uint8_t>(size);
}

// The tunnelled SSP request's own direction codes.
constexpr DirectionCodes TunnelDirections = {1, 2, 3, 4, 0};

// Carries `buffer` to the controller node as the data of command 0x68.
bool sendCarrier(const NodeHandle& node, const DecodedAddress& parent, RequestBuffer& buffer, uint8_t csmiOpcode,
                 uint8_t& scsiStatus, uint32_t& lowLevelStatus)
{
    uint8_t carrier[16];
    buildCarrier(carrier, csmiOpcode, buffer.size());
    uint8_t sense[CarrierSenseSize] = {};
    AACAPIPassThrough request;
    request.path = parent.path;
    request.target = parent.target;
    request.lun = parent.lun;
    request.cdb = carrier;
    request.cdbLength = sizeof carrier;
    // Both ways, because the request goes out and the drive's status, sense and read data come
    // back in the same buffer.
    request.direction = DirectionOutIn;
    request.data = buffer.data();
    request.dataLength = static_cast<uint32_t>(buffer.size());
    request.sense = sense;
    request.senseSize = sizeof sense;
    // The caller's status goes in, and the driver's answer replaces it on return.
    request.scsiStatus = scsiStatus;
    const bool ok = SendAACAPIPassThrough(node, request);
    Common::DebugLogMasked(DumpMask, "SrbStatus: 0x%02X", request.requestStatus);
    scsiStatus = request.scsiStatus;
    lowLevelStatus = request.lowLevelStatus;
    return ok;
}

std::string spacedHex(const uint8_t* bytes, std::size_t count)
{
    return Common::BytesToHexString(bytes, count, " ");
}

void dumpTunnel(const RequestBuffer& buffer, const char* when, uint32_t dataLength)
{
    if (!Common::IsDebugLogEnabled()) {
        return;
    }
    const auto word = [&](std::size_t offset) { return buffer.get32(offset); };
    Common::DebugLogMasked(DumpMask, "BMIC 0x68 Payload (%s ioctl). Total Length: %d",
                           when, static_cast<int>(buffer.size()));
    Common::DebugLogMasked(DumpMask, "CSMI Header. Length: %d", 28);
    Common::DebugLogMasked(DumpMask, "   HeaderLength: 0x%08X (%d)", word(0), static_cast<int>(word(0)));
    Common::DebugLogMasked(DumpMask, "   Signature   : %s",
                           Common::FieldToString(reinterpret_cast<const char*>(buffer.data() + 4), 8).c_str());
    Common::DebugLogMasked(DumpMask, "   Timeout     : 0x%08X (%d)", word(12), static_cast<int>(word(12)));
    Common::DebugLogMasked(DumpMask, "   ReturnCode  : 0x%08X (%d)", word(20), static_cast<int>(word(20)));
    Common::DebugLogMasked(DumpMask, "   Length      : 0x%08X (%d)", word(24), static_cast<int>(word(24)));
    Common::DebugLogMasked(DumpMask, "CSMI SSP Passthrough Parameters. Length: %d", 72);
    Common::DebugLogMasked(DumpMask, "   LUN Address : %s", spacedHex(buffer.data() + SspLogicalUnit, 8).c_str());
    Common::DebugLogMasked(DumpMask, "   CDB Length  : 0x%02X (%d)", buffer[SspCdbLength], buffer[SspCdbLength]);
    Common::DebugLogMasked(DumpMask, "   CDB         : %s",
                           spacedHex(buffer.data() + SspCdb, buffer[SspCdbLength]).c_str());
    Common::DebugLogMasked(DumpMask, "   Data Length : 0x%08X (%d)",
                           word(SspDataLength), static_cast<int>(word(SspDataLength)));
    if (dataLength != 0) {
        Common::DebugLogMasked(DumpMask, "   Data Buffer:");
        Common::DebugLogHexDump(DumpMask, buffer.data() + SspData, static_cast<int>(dataLength));
    }
    // Two bytes, most significant first: 0x00 0x12 gives 18.
    const unsigned responseLength = static_cast<unsigned>(buffer[SspResponseLength]) << 8 | buffer[SspResponseLength + 1];
    Common::DebugLogMasked(DumpMask, "CSMI SSP Passthrough Status. Length: %d", 268);
    Common::DebugLogMasked(DumpMask, "   ConnectionStatus: 0x%02X (%d)",
                           buffer[SspConnectionStatus], buffer[SspConnectionStatus]);
    Common::DebugLogMasked(DumpMask, "   SSP Status  : 0x%02X (%d)", buffer[SspStatus], buffer[SspStatus]);
    Common::DebugLogMasked(DumpMask, "   Data Present: 0x%02X (%d)", buffer[SspDataPresent], buffer[SspDataPresent]);
    Common::DebugLogMasked(DumpMask, "   Sense Length: 0x%02X 0x%02X (%d)",
                           buffer[SspResponseLength], buffer[SspResponseLength + 1], responseLength);
    if (responseLength != 0) {
        // Capped at the response area so the dump stays inside it.
        const std::size_t senseLength = std::min<std::size_t>(responseLength, SspResponseSize);
        Common::DebugLogMasked(DumpMask, "   Sense Data  : %s", spacedHex(buffer.data() + SspResponse, senseLength).c_str());
    }
}

// The command block for a drive behind the controller, inside a CSMI SSP
// buffer that command 0x68 carries to the controller node.
bool tunnel(const NodeHandle& node, ProtocolCommand& command, const DecodedAddress& address,
            const DecodedAddress& parent)
{
    // At most 16 command-block bytes go in; a longer block is cut.
    const std::size_t cdbLength = std::min<std::size_t>(command.cdbLength, 16);
    RequestBuffer buffer(TunnelOverhead + command.dataLength);
    buffer.put32(0, MiniportHeaderSize);
    buffer.put32(12, TunnelTimeout);
    buffer.put32(16, SspOpcode);
    // Offset 24 holds the buffer length counted after the header, so 884 bytes store 884 minus
    // MiniportHeaderSize.
    buffer.put32(24, static_cast<uint32_t>(buffer.size() - MiniportHeaderSize));
    buffer.putBytes(SspLogicalUnit, address.deviceAddress, sizeof address.deviceAddress);
    buffer[SspCdbLength] = static_cast<uint8_t>(cdbLength);
    buffer.putBytes(SspCdb, command.cdb, cdbLength);
    buffer.put32(SspFlags, DriverDirection(command.direction, TunnelDirections));
    buffer.put32(SspDataLength, command.dataLength);
    // Data is copied in only for directions that write it.
    if (WritesData(command.direction) && command.data != nullptr) {
        buffer.putBytes(SspData, command.data, command.dataLength);
    }

    dumpTunnel(buffer, "before", command.dataLength);
    bool ok = sendCarrier(node, parent, buffer, SspOpcode, command.scsiStatus, command.lowLevelStatus);
    dumpTunnel(buffer, "after", command.dataLength);
    // On these returns scsiStatus and lowLevelStatus stay as the carrier left them.
    if (!ok || command.scsiStatus != 0) {
        // A carrier that failed, or that the controller itself ended with a
        // status, says nothing about the drive.
        return ok;
    }
    // The drive's own status from the SSP area replaces the carrier's 0.
    command.scsiStatus = buffer[SspScsiStatus];
    const uint32_t returnCode = buffer.get32(MiniportReturnCodeOffset);
    // A nonzero return code in the buffer header fails the command and becomes its low-level
    // status.
    if (returnCode != 0) {
        command.lowLevelStatus = returnCode;
        return false;
    }
    // For reads the length is lowered before the copy, so only bytes the drive returned reach the
    // caller; other directions, both ways included, keep the length asked for.
    if (command.direction == DirectionIn) {
        // What the drive moved of its reply.
        command.dataLength = std::min(buffer.get32(SspDataBytes), command.dataLength);
    }
    if (ReadsData(command.direction) && command.data != nullptr) {
        buffer.getBytes(SspData, command.data, command.dataLength);
    }
    if (command.direction == DirectionOut) {
        // What the drive took of the data sent.
        command.dataLength = std::min(buffer.get32(SspDataBytes), command.dataLength);
    }
    // Sense is taken only when the drive flags response data, at most the smallest of the caller's
    // size, the response length and the area: caller 18, response 24 gives 18.
    if (buffer[SspDataPresent] == SspResponseDataPresent && command.sense != nullptr && command.senseLength != 0) {
        const std::size_t responseLength =
            static_cast<std::size_t>(buffer[SspResponseLength]) << 8 | buffer[SspResponseLength + 1];
        buffer.getBytes(SspResponse, command.sense,
                        std::min({std::size_t{command.senseLength}, responseLength, SspResponseSize}));
    }
    // True even when the drive's status is nonzero; callers check scsiStatus.
    return true;
}

// The command block straight to a path, target and logical unit of the adapter.
bool passThrough(const NodeHandle& node, ProtocolCommand& command, uint8_t path, uint8_t target, uint8_t lun)
{
    AACAPIPassThrough request;
    request.path = path;
    request.target = target;
    request.lun = lun;
    request.cdb = command.cdb;
    request.cdbLength = command.cdbLength;
    request.direction = command.direction;
    request.data = command.data;
    request.dataLength = command.dataLength;
    request.sense = command.sense;
    request.senseSize = command.senseLength;
    request.scsiStatus = command.scsiStatus;
    // The low-level status is copied either way; on failure, length and SCSI status keep their
    // values from before the call.
    const bool ok = SendAACAPIPassThrough(node, request);
    command.lowLevelStatus = request.lowLevelStatus;
    if (ok) {
        command.dataLength = request.transferred;
        command.scsiStatus = request.scsiStatus;
    }
    return ok;
}

// The address names a device other than the controller node itself.
bool namesDeviceBehind(const DecodedAddress& address, const DecodedAddress& parent)
{
    const uint8_t* a = address.deviceAddress;
    // Any one of three bytes of the 8-byte device address differing sends the command behind the
    // controller. With parent path 0 and target 5, bytes 3, 7 and 6 of 0, 0 and 5 give false, so
    // the parent takes it.
    return (a[3] & 0x3F) != 0 || (a[7] & 0x3F) != parent.path || a[6] != parent.target;
}

}  // namespace

bool SendSISCommand(const NodeHandle& node, ProtocolCommand& command, const DecodedAddress& address,
                    const DecodedAddress& parent)
{
    // SCSI addresses go straight to their own path, target and logical unit.
    if (address.scsi) {
        return passThrough(node, command, address.path, address.target, address.lun);
    }
    // A device address that names the parent's own node falls through to the parent pass-through.
    if (address.device && namesDeviceBehind(address, parent)) {
        return tunnel(node, command, address, parent);
    }
    return passThrough(node, command, parent.path, parent.target, parent.lun);
}

bool SendSMPRequest(const std::string& address, Interface::SysMod::Command::SMPRequest& request,
                    uint32_t* responseBytes)
{
    DeviceAddress fields;
    NodeHandle node;
    OpenAddress(address, fields, node);
    if (!IsNodeOpen(node)) {
        request.i32LowLevelStatus = static_cast<int32_t>(node.lastError);
        return false;
    }
    if (ProtocolNumber(fields) != ProtocolSIS) {
        request.i32LowLevelStatus = static_cast<int32_t>(ERROR_INVALID_PARAMETER);
        return false;
    }
    DecodedAddress target;
    // An array controller is reached at its own protocol address; any other kind goes through its
    // parent's, and that path, target and logical unit steer the carrier.
    ParseSCSIAddress(fields[fields[FieldKind] == "ARRAY_CONTROLLER" ? FieldProtocolAddress : FieldParentProtocolAddress],
                     target.path, target.target, target.lun);

    // No request bytes when there is no data pointer; otherwise at most one frame's worth.
    const uint32_t requestBytes =
        request.pRequestData != nullptr ? std::min<uint32_t>(request.u32RequestDataLength, SmpMaxFrameData) : 0;
    RequestBuffer buffer(SmpBufferSize);
    buffer.put32(0, MiniportHeaderSize);
    buffer.put32(12, TunnelTimeout);
    buffer.put32(16, SmpOpcode);
    buffer.put32(24, static_cast<uint32_t>(SmpBufferSize - MiniportHeaderSize));
    buffer[SmpPhy] = request.bPhyIdentifier;
    buffer[SmpPort] = request.bPortIdentifier;
    buffer.putBytes(SmpDestination, request.destinationSasAddress, sizeof request.destinationSasAddress);
    // The frame's length: its 4-byte header and the request bytes.
    buffer.put32(SmpRequestLength, SmpFrameHeaderSize + requestBytes);
    buffer[SmpRequest] = request.bFrameType;
    buffer[SmpRequest + 1] = request.bFunction;
    buffer[SmpRequest + 2] = request.bRequestByte2;
    buffer[SmpRequest + 3] = request.bRequestByte3;
    buffer.putBytes(SmpRequest + SmpFrameHeaderSize, request.pRequestData, requestBytes);
    if (Common::IsDebugLogEnabled()) {
        Common::DebugLogMasked(DumpMask, "CSMI Payload. Total Length: %d", static_cast<int>(SmpBufferSize));
        Common::DebugLogHexDump(DumpMask, buffer.data(), static_cast<int>(SmpBufferSize));
    }

    uint8_t scsiStatus = 0;
    uint32_t lowLevelStatus = 0;
    const bool ok = sendCarrier(node, target, buffer, SmpOpcode, scsiStatus, lowLevelStatus);
    request.i32LowLevelStatus = static_cast<int32_t>(ok ? node.lastError : lowLevelStatus);
    if (ok) {
        // The driver's count is capped at one full frame, so reads stay inside the response area.
        const uint32_t moved =
            std::min<uint32_t>(buffer.get32(SmpResponseBytes), SmpFrameHeaderSize + SmpMaxFrameData);
        // The pointer table lets the loop fill only the header fields the count covers: a count of
        // 2 sets frame type and function and leaves the rest.
        uint8_t* const header[SmpFrameHeaderSize] = {&request.bFrameType, &request.bFunction,
                                                     &request.bFunctionResult, &request.bResponseByte3};
        for (std::size_t i = 0; i < SmpFrameHeaderSize && i < moved; ++i) {
            *header[i] = buffer[SmpResponse + i];
        }
        // Response bytes start after the 4-byte header: a count of 40 with a 16-byte buffer copies
        // 16.
        if (request.pResponseData != nullptr && moved > SmpFrameHeaderSize) {
            buffer.getBytes(SmpResponse + SmpFrameHeaderSize, request.pResponseData,
                            std::min<uint32_t>(request.u32ResponseDataSize, moved - SmpFrameHeaderSize));
        }
        if (responseBytes != nullptr) {
            *responseBytes = moved;
        }
    }
    return ok;
}

}  // namespace Core::SysMod
