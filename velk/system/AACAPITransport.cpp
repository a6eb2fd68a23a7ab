/*
 * Builds and sends AACAPI miniport requests to a SIS adapter's driver: a SCSI pass-through to a
 * path, target and logical unit, a one-byte request, and the adapter probe. Each request starts
 * with FillMiniportHeader under the "AACAPI" signature. Fixed offsets in the same RequestBuffer
 * then carry the fields in and the reply out. The probe runs in a set order: the preamble
 * exchange, then adapter command 703, and command 706 only when 703's reply reports the
 * enclosure-node feature. No state is kept between calls, and each buffer lives for one request.
 */
#include "velk/system/AACAPITransport.h"

#include "velk/system/MiniportRequest.h"
#include "velk/system/TransportTrace.h"
#include "velk/system/OpenAddress.h"

#include "platform/types.h"

#include <algorithm>
#include <cstdint>

namespace Core::SysMod {

namespace {

const char* const Signature = "AACAPI";
constexpr uint32_t AACAPITimeout = 180;

// SCSI pass-through.
constexpr uint32_t PassThroughControlCode = 0x42264;
constexpr uint16_t PassThroughRequestSize = 88;
constexpr std::size_t RequestSizeOffset = 28;
constexpr std::size_t RequestStatusOffset = 31;
constexpr std::size_t ScsiStatusOffset = 32;
constexpr std::size_t PathOffset = 33;
constexpr std::size_t TargetOffset = 34;
constexpr std::size_t LunOffset = 35;
constexpr std::size_t CdbLengthOffset = 38;
constexpr std::size_t SenseSizeOffset = 39;
constexpr std::size_t FlagsOffset = 40;
constexpr std::size_t DataLengthOffset = 44;
constexpr std::size_t RequestTimeoutOffset = 48;
constexpr std::size_t CdbOffset = 100;
constexpr std::size_t SenseOffset = 116;
constexpr uint32_t RequestTimeout = 60;
constexpr uint32_t FlagNoSense = 0x20;
constexpr uint32_t FlagDataIn = 0x40;
constexpr uint32_t FlagDataOut = 0x80;
constexpr uint32_t MaxSenseSize = 0xFF;  // the size travels in one byte

// One-byte request.
constexpr uint32_t RequestControlCode = 0x4203F;
constexpr std::size_t RequestBufferSize = 118;

// Adapter probe.
constexpr uint32_t PreambleControlCode = 0x4203B;
constexpr uint32_t AdapterInfoControlCode = 0x42033;
constexpr uint32_t CommandControlCode = 0x42260;
constexpr std::size_t PayloadOffset = MiniportHeaderSize;
constexpr std::size_t ProbePayloadSize = 512;
constexpr std::size_t ProbeBufferSize = PayloadOffset + ProbePayloadSize;
constexpr uint32_t CommandInputSize = 64;
constexpr uint16_t ControllerInfoCommand = 703;
constexpr uint16_t EnclosureNodeCommand = 706;
constexpr std::size_t ControllerFeaturesOffset = 112;  // in the payload
constexpr uint32_t EnclosureNodeFeature = 1u << 16;
constexpr std::size_t EnclosureNodeAddressOffset = 232;  // path, target, lun: 16 bits each

// Sends a probe and drops the driver's low-level status, so callers see only whether the request
// went through.
bool sendProbe(const NodeHandle& node, RequestBuffer& buffer, uint32_t inputSize)
{
    uint32_t lowLevelStatus = 0;
    return SendMiniportRequest(node, buffer, inputSize, lowLevelStatus);
}

// The adapter's command reply (703 or 706) in the payload; false when the
// request did not reach the driver or the reply came cut short
// (MiniportReplyWhole), so that nothing is read from bytes it did not return.
bool sendAdapterCommand(const NodeHandle& node, uint16_t command, RequestBuffer& buffer)
{
    // Replaces the caller's buffer with a new probe-sized one, so the reply to one command is
    // never the input of the next.
    buffer = RequestBuffer(ProbeBufferSize);
    FillMiniportHeader(buffer, Signature, AACAPITimeout, CommandControlCode, ProbePayloadSize);
    buffer.put32(PayloadOffset, 1);
    buffer.put16(PayloadOffset + 4, command);
    buffer[PayloadOffset + 6] = 4;
    buffer.put32(PayloadOffset + 8, 0x02000004);
    uint32_t lowLevelStatus = 0;
    uint32_t returned = 0;
    // Only the 64 command bytes go in, but the whole buffer can come back. The returned byte count
    // then decides whether the reply is whole enough to read.
    return SendMiniportRequest(node, buffer, CommandInputSize, lowLevelStatus, &returned) &&
           MiniportReplyWhole(buffer, returned);
}

// The driver's opening exchange; its answers are not used.
void sendPreamble(const NodeHandle& node)
{
    RequestBuffer hello(32);
    FillMiniportHeader(hello, Signature, AACAPITimeout, PreambleControlCode, 1);
    hello[PayloadOffset] = 1;
    // When the opening exchange does not go through, the adapter-info request is skipped as well.
    if (!sendProbe(node, hello, static_cast<uint32_t>(hello.size()))) {
        return;
    }
    RequestBuffer info(ProbeBufferSize);
    FillMiniportHeader(info, Signature, AACAPITimeout, AdapterInfoControlCode, ProbePayloadSize);
    // A second adapter-info request, with payload word 2, follows only when the first went through
    // and bit 1 of payload byte 256 of its reply is set.
    if (sendProbe(node, info, static_cast<uint32_t>(info.size())) && (info[PayloadOffset + 256] & 0x02) != 0) {
        RequestBuffer again(ProbeBufferSize);
        FillMiniportHeader(again, Signature, AACAPITimeout, AdapterInfoControlCode, ProbePayloadSize);
        again.put16(PayloadOffset, 2);
        sendProbe(node, again, static_cast<uint32_t>(again.size()));
    }
}

}  // namespace

bool SendAACAPIPassThrough(const NodeHandle& node, AACAPIPassThrough& request)
{
    const bool transfers = request.direction != DirectionNone;
    // These checks run before any driver call. A CDB over 16 bytes would not fit in the 16 bytes
    // between CdbOffset (100) and SenseOffset (116), and a transfer needs both a buffer and a
    // nonzero length.
    if (request.cdbLength > 16 || (transfers && (request.data == nullptr || request.dataLength == 0))) {
        request.lowLevelStatus = ERROR_INVALID_PARAMETER;
        return false;
    }
    if (!IsNodeOpen(node)) {
        request.lowLevelStatus = node.lastError;
        return false;
    }
    const bool hasSense = request.sense != nullptr && request.senseSize != 0;
    const uint32_t senseSize = hasSense ? std::min(request.senseSize, MaxSenseSize) : 0;
    // The data area starts at the first 8-byte boundary at or past the end of the sense area (116
    // + senseSize). For example, 32 sense bytes give (32 + 123) & ~7 = 152, no sense gives 120,
    // and 255 give 376.
    const std::size_t dataOffset = (senseSize + 123) & ~std::size_t{7};
    const bool reads = ReadsData(request.direction);
    const bool writes = WritesData(request.direction);

    RequestBuffer buffer(dataOffset + request.dataLength);
    FillMiniportHeader(buffer, Signature, AACAPITimeout, PassThroughControlCode);
    buffer.put16(RequestSizeOffset, PassThroughRequestSize);
    buffer[PathOffset] = request.path;
    buffer[TargetOffset] = request.target;
    buffer[LunOffset] = request.lun;
    buffer[CdbLengthOffset] = request.cdbLength;
    buffer[SenseSizeOffset] = static_cast<uint8_t>(senseSize);
    buffer.put32(FlagsOffset, (hasSense ? 0 : FlagNoSense) | (reads ? FlagDataIn : 0) | (writes ? FlagDataOut : 0));
    buffer.put32(DataLengthOffset, request.dataLength);
    buffer.put32(RequestTimeoutOffset, RequestTimeout);
    buffer.putBytes(CdbOffset, request.cdb, request.cdbLength);
    if (writes) {
        buffer.putBytes(dataOffset, request.data, request.dataLength);
    }

    if (!SendMiniportRequest(node, buffer, request.lowLevelStatus)) {
        return false;
    }
    // The driver writes the moved length back at DataLengthOffset. Capping it at dataLength keeps
    // the copy into request.data inside the caller's buffer.
    request.transferred = std::min(buffer.get32(DataLengthOffset), request.dataLength);
    request.scsiStatus = buffer[ScsiStatusOffset];
    request.requestStatus = buffer[RequestStatusOffset];
    if (reads) {
        buffer.getBytes(dataOffset, request.data, request.transferred);
    }
    if (hasSense) {
        // The sense size the driver returns is capped by the size asked, so request.sense is never
        // written past senseSize.
        request.senseStored = std::min<uint32_t>(buffer[SenseSizeOffset], senseSize);
        buffer.getBytes(SenseOffset, request.sense, request.senseStored);
    }
    // Data, statuses and sense are already copied out before this check, so the caller still has
    // them when the request fails here.
    if (request.requestStatus == 0) {
        // The driver took the request but it never completed; no status says so.
        request.lowLevelStatus = ERROR_IO_DEVICE;
        return false;
    }
    return true;
}

bool SendAACAPIRequest(const std::string& address, uint8_t parameter)
{
    DeviceAddress fields;
    NodeHandle node;
    OpenAddress(address, fields, node);
    if (!IsNodeOpen(node)) {
        return false;
    }
    RequestBuffer buffer(RequestBufferSize);
    FillMiniportHeader(buffer, Signature, AACAPITimeout, RequestControlCode, 2);
    buffer[28] = parameter;
    buffer.put16(30, 88);
    buffer[32] = 2;
    buffer.put32(46, 30);
    buffer.put64(54, reinterpret_cast<uintptr_t>(buffer.data()));
    uint32_t lowLevelStatus = 0;
    // Success needs both a driver call that went through and a return code of exactly 1 in the
    // miniport header.
    return SendMiniportRequest(node, buffer, lowLevelStatus) && buffer.get32(MiniportReturnCodeOffset) == 1;
}

bool ProbeSISAdapter(DeviceAddress& fields)
{
    NodeHandle node;
    OpenNode(fields, false, node);
    if (!IsNodeOpen(node)) {
        return false;
    }
    sendPreamble(node);
    RequestBuffer reply(ProbeBufferSize);
    // Command 706 is sent only when 703 came back whole and bit 16 of its 32-bit features word at
    // payload offset 112 is set. The same reply buffer is then replaced for 706.
    if (!sendAdapterCommand(node, ControllerInfoCommand, reply) ||
        (reply.get32(PayloadOffset + ControllerFeaturesOffset) & EnclosureNodeFeature) == 0 ||
        !sendAdapterCommand(node, EnclosureNodeCommand, reply)) {
        return false;
    }
    // The node's address is three 16-bit values at payload offset 232. For example, path 0, target
    // 5 and lun 0 give "SCSI:0:5:0".
    const std::size_t at = PayloadOffset + EnclosureNodeAddressOffset;
    const std::string address = "SCSI:" + std::to_string(reply.get16(at)) + ":" + std::to_string(reply.get16(at + 2)) +
                                ":" + std::to_string(reply.get16(at + 4));
    // The two address fields are written only here, so a failed probe leaves fields as they were.
    fields[FieldProtocolAddress] = address;
    fields[FieldParentProtocolAddress] = address;
    return true;
}

}  // namespace Core::SysMod
