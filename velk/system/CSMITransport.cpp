/*
 * Sends CSMI requests, as miniport buffers, to SAS adapters and PQI-driven controllers.
 * SendCSMIIoctl is the shared path: it stamps the industry signature and the opcode into the
 * header, sends the buffer and hands back the driver's return code for the caller to judge. SSP
 * pass-through and pause/resume build their buffers and go through it. The probes go through probe
 * instead, with their own signature and header length. The pass-through writes target, command
 * block, direction and data length at the CSMILayout offsets, then copies back SCSI status, moved
 * data and response bytes. A pause or resume the driver accepts is noted against the device's
 * address.
 */
#include "velk/system/CSMITransport.h"

#include "velk/core/Conversions.h"
#include "velk/core/DebugLog.h"
#include "velk/core/HexText.h"
#include "velk/system/ActivityPauses.h"
#include "velk/system/CSMIPassThroughLayout.h"
#include "velk/system/DeviceAddress.h"
#include "velk/system/MiniportRequest.h"
#include "velk/system/TransportTrace.h"

#include <algorithm>
#include <cctype>

namespace Core::SysMod {

namespace {

constexpr uint32_t CSMITimeout = 60;
constexpr int TraceMask = 0x40;
constexpr std::size_t MaxCdbLength = 16;
constexpr std::size_t PauseBufferSize = 100;
constexpr std::size_t PauseAddressOffset = 28;

const char* const IndustrySignature = "CSMISAS";
const char* const AllSignature = "CSMIALL";
const char* const VendorSignature = "BRLCSMI";

// The node reaches a PQI controller, whose devices take their address as
// the logical unit too.
bool carriesLogicalUnit(const NodeHandle& node)
{
    unsigned short protocol = 0;
    Common::StringToUInt16(protocol, node.protocol);
    // For these three protocols the target's 8-byte address is also written as the logical unit.
    return protocol == ProtocolCISSPQI || protocol == ProtocolCSMIPQI || protocol == ProtocolESXnPQI;
}

// Zeroes a probe buffer, fills its header and sends it.
bool probe(RequestContext& context, const NodeHandle& node, RequestBuffer& reply, std::size_t size,
           const char* signature, uint32_t opcode, uint32_t length)
{
    // The buffer is replaced even when the node is closed, so the reply always has the probe's
    // size.
    reply = RequestBuffer(size);
    if (!IsNodeOpen(node)) {
        context.lowLevelStatus = node.lastError;
        return false;
    }
    // The header's length argument is passed apart from the buffer size; the whole buffer is what
    // is sent.
    FillMiniportHeader(reply, signature, CSMITimeout, opcode, length);
    return SendMiniportRequest(node, reply, static_cast<uint32_t>(reply.size()), context.lowLevelStatus,
                               &context.bytesReturned);
}

bool isHexText(const std::string& text)
{
    // Empty text fails, and every character must be a hex digit.
    return !text.empty() && std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isxdigit(c); });
}

// "CSMI:" phy ":" SAS address, both parts present.
bool parseCSMIAddress(const std::string& protocolAddress, CSMITarget& target)
{
    const std::string prefix = "CSMI:";
    if (protocolAddress.compare(0, prefix.size(), prefix) != 0) {
        return false;
    }
    // For "CSMI:3:AB", the second colon is at index 6, the phy text is "3" and the address text is
    // "AB". "CSMI::AB" fails because the colon follows the prefix directly.
    const std::size_t colon = protocolAddress.find(':', prefix.size());
    if (colon == std::string::npos || colon == prefix.size()) {
        return false;
    }
    const std::string sasAddress = protocolAddress.substr(colon + 1);
    if (!isHexText(sasAddress)) {
        return false;
    }
    // The phy is the text between the prefix and the second colon.
    target.phy = Common::StringToUInt8(protocolAddress.substr(prefix.size(), colon - prefix.size()));
    Common::HexStringToBuffer(sasAddress, target.address, sizeof target.address);
    return true;
}

void traceSspBefore(const uint8_t* cdb, std::size_t cdbLength, const CSMITarget& target, uint32_t direction,
                    uint32_t dataLength, uint32_t senseSize)
{
    if (!Common::IsDebugLogEnabled()) {
        return;
    }
    Common::DebugLogMasked(TraceMask, "CSMIPT(%s) Address:%s,%s,Dir:%s,DBS:%u,SBS:%u", HexBytes(cdb, cdbLength).c_str(),
                           Common::ByteToHexString(target.phy).c_str(),
                           HexBytes(target.address, sizeof target.address).c_str(), DirectionName(direction),
                           dataLength, senseSize);
}

void traceSspAfter(const uint8_t* cdb, std::size_t cdbLength, bool ok, uint32_t dataLength, uint8_t scsiStatus,
                   uint32_t lowLevelStatus)
{
    if (!Common::IsDebugLogEnabled()) {
        return;
    }
    Common::DebugLogMasked(TraceMask, "CSMIPT(%s),Status:%s,DBS:%u,bStatus:%u,LLCode:%s",
                           HexBytes(cdb, cdbLength).c_str(), StatusText(ok), dataLength, scsiStatus,
                           Common::DWordToHexString(lowLevelStatus).c_str());
}

}  // namespace

bool SendCSMIIoctl(RequestContext& context, const NodeHandle& node, uint32_t opcode, RequestBuffer& buffer,
                   uint32_t& returnCode)
{
    // Every request is logged with its opcode and size, even before the open check.
    Common::DebugLogMasked(TraceMask, "CSMI(Opcode: 0x%08X) BS:%d", opcode, static_cast<int>(buffer.size()));
    if (!IsNodeOpen(node)) {
        context.lowLevelStatus = node.lastError;
        Common::DebugLogMasked(TraceMask, "CSMI(Opcode: 0x%08X) Failed. LLError: 0x%08X", opcode,
                               context.lowLevelStatus);
        return false;
    }
    FillMiniportHeader(buffer, IndustrySignature, CSMITimeout, opcode);
    const bool ok = SendMiniportRequest(node, buffer, static_cast<uint32_t>(buffer.size()), context.lowLevelStatus,
                                        &context.bytesReturned);
    // The return code is read from the buffer even when the send failed, so callers check the
    // result before trusting it.
    returnCode = buffer.get32(MiniportReturnCodeOffset);
    Common::DebugLogMasked(TraceMask, "CSMI(Opcode: 0x%08X) Status: %s, ReturnCode: 0x%08X, LLError: 0x%08X", opcode,
                           StatusText(ok), returnCode, context.lowLevelStatus);
    return ok;
}

bool SendCSMISSPPassThrough(RequestContext& context, const NodeHandle& node, uint32_t direction,
                            const CSMITarget& target, const uint8_t* cdb, uint8_t cdbLength, void* data,
                            uint32_t& dataLength, uint8_t* sense, uint32_t senseSize, uint8_t& scsiStatus)
{
    using namespace CSMILayout;
    const std::size_t cdbBytes = std::min<std::size_t>(cdbLength, MaxCdbLength);
    traceSspBefore(cdb, cdbBytes, target, direction, dataLength, senseSize);
    if (!IsNodeOpen(node)) {
        context.lowLevelStatus = node.lastError;
        return false;
    }

    // The data area starts at offset 368, so the buffer is 368 + dataLength bytes.
    RequestBuffer buffer(SspData + dataLength);
    buffer[SspPhy] = target.phy;
    buffer[SspPort] = 0xFF;
    buffer.putBytes(SspDestination, target.address, sizeof target.address);
    if (carriesLogicalUnit(node)) {
        buffer.putBytes(SspLogicalUnit, target.address, sizeof target.address);
    }
    buffer[SspCdbLength] = static_cast<uint8_t>(cdbBytes);
    buffer.putBytes(SspCdb, cdb, cdbBytes);
    buffer.put32(SspFlags, DriverDirection(direction, PassThroughDirections));
    buffer.put32(SspDataLength, dataLength);
    if (WritesData(direction) && data != nullptr) {
        buffer.putBytes(SspData, data, dataLength);
    }

    uint32_t returnCode = 0;
    bool ok = SendCSMIIoctl(context, node, CSMISspPassThrough, buffer, returnCode);
    if (ok) {
        // The SCSI status is taken whenever the request reached the driver, even when the driver
        // then refused it.
        scsiStatus = buffer[SspScsiStatus];
        if (returnCode == 0) {
            // The driver's count is capped at the length asked for. Reporting 600 for a 512-byte
            // request gives 512; reporting 100 copies only 100 bytes and sets dataLength to 100.
            const uint32_t moved = std::min(buffer.get32(SspDataBytes), dataLength);
            if (ReadsData(direction) && data != nullptr) {
                buffer.getBytes(SspData, data, moved);
            }
            dataLength = moved;
            Common::DebugLogMasked(TraceMask, "BSSPStatus = 0x%02X", buffer[SspStatus]);
            // The response length is big-endian at offset 106. The bytes copied are the least of
            // senseSize, that length and the 256-byte field; a length of 18 with senseSize 32
            // copies 18 bytes.
            if (buffer[SspDataPresent] == SspResponseDataPresent && sense != nullptr) {
                const std::size_t responseLength =
                    static_cast<std::size_t>(buffer[SspResponseLength]) << 8 | buffer[SspResponseLength + 1];
                buffer.getBytes(SspResponse, sense, std::min({std::size_t{senseSize}, responseLength, SspResponseSize}));
            }
        } else {
            // The driver refused the request: its code is the only trace of the failure.
            context.lowLevelStatus = returnCode;
            Common::DebugLogMasked(TraceMask, "CSMIPT Failed. Code 0x%08X", returnCode);
            ok = false;
        }
    }
    // The trace shows dataLength as moved on success, or as passed in otherwise.
    traceSspAfter(cdb, cdbBytes, ok, dataLength, scsiStatus, context.lowLevelStatus);
    return ok;
}

bool ProbeCSMIDriverInfo(RequestContext& context, const NodeHandle& node, RequestBuffer& reply)
{
    // Both variants use a 204-byte buffer; only the signature and the header length differ.
    return context.useVendorSignature ? probe(context, node, reply, 204, VendorSignature, CSMIGetDriverInfo, 172)
                                      : probe(context, node, reply, 204, AllSignature, CSMIGetDriverInfo, 176);
}

bool ProbeCSMIControllerConfig(RequestContext& context, const NodeHandle& node, RequestBuffer& reply)
{
    return probe(context, node, reply, 208, AllSignature, CSMIGetControllerConfig, 180);
}

bool ProbeCSMIVendorControllerConfig(RequestContext& context, const NodeHandle& node, RequestBuffer& reply)
{
    return probe(context, node, reply, 196, VendorSignature, CSMIGetControllerConfig, 168);
}

bool ProbeCSMIControllerStatus(RequestContext& context, const NodeHandle& node, RequestBuffer& reply)
{
    // Unlike controller config, which has a separate probe for each signature, the status probe
    // picks its signature from the context flag.
    return probe(context, node, reply, 64, context.useVendorSignature ? VendorSignature : AllSignature,
                 CSMIGetControllerStatus, 36);
}

bool SendCSMIRequest(const std::string& address, const Interface::SysMod::Command::CSMIParameterBlock& parameters)
{
    DeviceAddress fields;
    ParseDeviceAddress(address, fields);
    CSMITarget target;
    // An address whose protocol part is not in the "CSMI:" phy ":" hex form sends nothing.
    if (!parseCSMIAddress(fields[FieldProtocolAddress], target)) {
        return false;
    }
    NodeHandle node;
    // The open is not checked here; SendCSMIIoctl fails with the node's last error when the node
    // is not open.
    OpenNode(fields, false, node);
    RequestContext context(false);
    RequestBuffer buffer(PauseBufferSize);
    // Only the SAS address is sent, at offset 28 just past the header; the phy number is not
    // written.
    buffer.putBytes(PauseAddressOffset, target.address, sizeof target.address);
    uint32_t returnCode = 0;
    const bool pause = parameters.bPause != 0;
    const bool delivered =
        SendCSMIIoctl(context, node, pause ? CSMIPauseBackground : CSMIResumeBackground, buffer, returnCode);
    // The request is noted only when the driver accepted it. The result reports delivery alone, so
    // a refused request still returns true.
    if (delivered && returnCode == 0) {
        NoteCSMIActivityRequest(address, pause);
    }
    return delivered;
}

}  // namespace Core::SysMod
