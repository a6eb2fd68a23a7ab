#include "velk/system/ExpanderWalk.h"

#include "velk/commands/SMPResponse.h"
#include "velk/core/Conversions.h"
#include "velk/core/DebugLog.h"
#include "velk/core/Utilities.h"
#include "velk/system/CSMIPassThroughLayout.h"
#include "velk/system/CSMITransport.h"
#include "velk/system/RequestBuffer.h"

#include <algorithm>
#include <cstring>

namespace Core::SysMod {

namespace {

constexpr int DiscoveryMask = 0x08;
constexpr uint32_t InquiryLength = 116;
constexpr uint32_t SenseSize = 40;
constexpr std::size_t AdditionalLengthOffset = 4;
constexpr std::size_t ProductIdOffset = 16;
constexpr std::size_t ProductIdSize = 16;
constexpr uint8_t DirectAccess = 0x00;
constexpr uint8_t SequentialAccess = 0x01;
constexpr uint8_t EnclosureServices = 0x0D;

constexpr uint8_t SMPRequestFrame = 0x40;
constexpr uint8_t ReportGeneral = 0x00;
constexpr uint8_t Discover = 0x10;
constexpr uint32_t ReportGeneralLength = 4;
constexpr uint32_t DiscoverLength = 12;
constexpr unsigned DiscoverPauseMs = 50;

// REPORT GENERAL and DISCOVER response bytes.
constexpr std::size_t FunctionResult = 2;
constexpr std::size_t NumberOfPhys = 9;
constexpr std::size_t AttachedDeviceType = 12;
constexpr std::size_t AttachedTargetProtocols = 15;
constexpr std::size_t PhySASAddress = 16;
constexpr std::size_t AttachedSASAddress = 24;
constexpr std::size_t VirtualPhyByte = 43;
constexpr uint8_t VirtualPhy = 0x80;

bool isRecorded(const CSMIPhysicalDeviceMap& devices, const uint8_t* sasAddress)
{
    return devices.find(CSMIDeviceKey(sasAddress)) != devices.end();
}

void record(CSMIPhysicalDeviceMap& devices, uint8_t flags, const CSMIPhyEntry& entry,
            const ExpanderWalkRecord* parent, uint8_t phyIndex)
{
    CSMIPhysicalDeviceInfo info{};
    info.bDeviceFlags = flags;
    info.bPhyIdentifier = entry.phyIdentifier;
    std::memcpy(info.bSASAddress, entry.attachedSASAddress, sizeof info.bSASAddress);
    if (parent != nullptr) {
        info.bParentPhyIdentifier = parent->phyIdentifier;
        std::memcpy(info.bParentSASAddress, parent->sasAddress, sizeof info.bParentSASAddress);
    }
    info.bPhyIndex = phyIndex;
    devices.insert({CSMIDeviceKey(info.bSASAddress), info});
}

// The room for a response frame: its header and the most data a frame holds.
constexpr std::size_t SMPResponseSize = CSMILayout::SmpFrameHeaderSize + CSMILayout::SmpMaxFrameData;

// One SMP request frame to the walk's expander through the adapter's CSMI
// SMP pass-through; the response frame (from its frame type on) fills
// `response`, a buffer of SMPResponseSize bytes, as far as the driver moved
// it, and its byte count lands in `responseBytes`. False when the request
// did not reach the driver or the driver refused it.
bool sendSMP(RequestContext& context, const NodeHandle& node, const ExpanderWalkRecord& expander, uint8_t function,
             uint32_t requestLength, uint8_t phy, RequestBuffer& response, uint32_t& responseBytes)
{
    using namespace CSMILayout;
    RequestBuffer buffer(SmpBufferSize);
    buffer[SmpPhy] = expander.phyIdentifier;
    buffer[SmpPort] = expander.portIdentifier;
    buffer.putBytes(SmpDestination, expander.sasAddress, sizeof expander.sasAddress);
    buffer.put32(SmpRequestLength, requestLength);
    buffer[SmpRequest] = SMPRequestFrame;
    buffer[SmpRequest + 1] = function;
    if (function == Discover) {
        buffer[SmpRequest + 9] = phy;
    }
    uint32_t returnCode = 0;
    const bool ok = SendCSMIIoctl(context, node, CSMISmpPassThrough, buffer, returnCode);
    responseBytes = std::min<uint32_t>(buffer.get32(SmpResponseBytes), SMPResponseSize);
    buffer.getBytes(SmpResponse, response.data(), responseBytes);
    return ok && returnCode == 0;
}

// Whether an SMP response came whole (SMPResponseWhole) and, when the
// expander accepted the function, moved the `fieldsRead` the walk reads.
bool smpResponseWhole(const RequestBuffer& response, uint32_t responseBytes, std::size_t fieldsRead)
{
    return SMPResponseWhole(response.data(), responseBytes, SMPResponseSize) &&
           (response[FunctionResult] != SMPFunctionAccepted || responseBytes >= fieldsRead);
}

}  // namespace

bool RecordCSMIEndDevice(RequestContext& context, const NodeHandle& node, const CSMIPhyEntry& entry,
                         const ExpanderWalkRecord* parent, uint8_t phyIndex, CSMIPhysicalDeviceMap& devices)
{
    if (entry.attachedDeviceType != AttachedEndDevice) {
        return true;
    }
    static constexpr uint8_t inquiry[6] = {0x12, 0x00, 0x00, 0x00, InquiryLength, 0x00};
    CSMITarget target;
    target.phy = entry.phyIdentifier;
    std::memcpy(target.address, entry.attachedSASAddress, sizeof target.address);
    uint8_t data[InquiryLength] = {};
    uint32_t dataLength = InquiryLength;
    uint8_t sense[SenseSize] = {};
    uint8_t scsiStatus = 0;
    // A device that ends its INQUIRY in CHECK CONDITION, or that moves none
    // of its data, sent nothing to classify.
    if (!SendCSMISSPPassThrough(context, node, 0, target, inquiry, sizeof inquiry, data, dataLength, sense,
                                SenseSize, scsiStatus) ||
        scsiStatus != 0 || dataLength == 0) {
        return false;
    }
    // A device may move less than asked for: its additional length tells how
    // much it has. Less than that, or than the fields read here, is short.
    const std::size_t announced = std::min<std::size_t>(InquiryLength, data[AdditionalLengthOffset] + 5u);
    const bool whole = dataLength >= ProductIdOffset + ProductIdSize && dataLength >= announced;
    const std::string product =
        Common::FieldToString(reinterpret_cast<const char*>(data + ProductIdOffset), ProductIdSize);
    uint8_t flags = 0;
    switch (data[0]) {
    case DirectAccess:
        Common::DebugLogMasked(DiscoveryMask, "Direct Access Device. Product ID: %s", product.c_str());
        flags = entry.attachedDeviceType;
        break;
    case SequentialAccess:
        Common::DebugLogMasked(DiscoveryMask, "Sequential Access Device. Product ID: %s", product.c_str());
        return whole;
    case EnclosureServices:
        Common::DebugLogMasked(DiscoveryMask, "SES Device. Product ID: %s", product.c_str());
        flags = EnclosureServices | AttachedEndDevice;
        break;
    default:
        return whole;
    }
    if (!isRecorded(devices, entry.attachedSASAddress)) {
        record(devices, flags, entry, parent, phyIndex);
    }
    return whole;
}

bool WalkCSMIExpander(RequestContext& context, const NodeHandle& node, const CSMIPhyEntry& entry,
                      const ExpanderWalkRecord* parent, uint8_t phyIndex, CSMIPhysicalDeviceMap& devices)
{
    if (isRecorded(devices, entry.attachedSASAddress)) {
        return true;
    }
    record(devices, entry.attachedDeviceType, entry, parent, phyIndex);

    ExpanderWalkRecord expander;
    expander.phyIdentifier = entry.phyIdentifier;
    expander.portIdentifier = entry.portIdentifier;
    expander.negotiatedLinkRate = entry.negotiatedLinkRate;
    expander.attachedTargetProtocols = entry.attachedTargetProtocols;
    std::memcpy(expander.sasAddress, entry.attachedSASAddress, sizeof expander.sasAddress);

    RequestBuffer response(SMPResponseSize);
    uint32_t responseBytes = 0;
    if (!sendSMP(context, node, expander, ReportGeneral, ReportGeneralLength, 0, response, responseBytes) ||
        responseBytes == 0) {
        return false;
    }
    bool answered = smpResponseWhole(response, responseBytes, NumberOfPhys + 1);
    // A count the expander did not move is none: no phy is walked.
    expander.numberOfPhys = responseBytes > NumberOfPhys ? response[NumberOfPhys] : 0;
    Common::DebugLogMasked(DiscoveryMask, "Expander reports %d phys", expander.numberOfPhys);

    for (uint8_t i = 0; i < expander.numberOfPhys; ++i) {
        Common::Sleep(DiscoverPauseMs);
        if (!sendSMP(context, node, expander, Discover, DiscoverLength, i, response, responseBytes)) {
            answered = false;
            continue;
        }
        // The addresses of a response cut short are none: the phy is left
        // out as when its DISCOVER fails. One the expander did not accept
        // tells of nothing attached.
        if (!smpResponseWhole(response, responseBytes, VirtualPhyByte + 1)) {
            answered = false;
            continue;
        }
        if (response[FunctionResult] != SMPFunctionAccepted) {
            continue;
        }
        if (std::memcmp(response.data() + AttachedSASAddress, expander.sasAddress, sizeof expander.sasAddress) == 0) {
            continue;
        }
        CSMIPhyEntry found;
        found.phyIdentifier = expander.phyIdentifier;
        found.portIdentifier = expander.portIdentifier;
        response.getBytes(PhySASAddress, found.sasAddress, sizeof found.sasAddress);
        found.attachedDeviceType = response[AttachedDeviceType] & 0x70;
        found.attachedTargetProtocols =
            response[AttachedTargetProtocols] & (TargetSATA | TargetSSP | TargetSMP | TargetSTP);
        response.getBytes(AttachedSASAddress, found.attachedSASAddress, sizeof found.attachedSASAddress);

        if (found.attachedDeviceType > AttachedEndDevice) {
            answered = WalkCSMIExpander(context, node, found, &expander, i, devices) && answered;
        } else if (found.attachedDeviceType == AttachedEndDevice &&
                   ((response[VirtualPhyByte] & VirtualPhy) != 0 ||
                    (found.attachedTargetProtocols & (TargetSATA | TargetSSP)) != 0)) {
            answered = RecordCSMIEndDevice(context, node, found, &expander, i, devices) && answered;
        }
    }
    return answered;
}

}  // namespace Core::SysMod
