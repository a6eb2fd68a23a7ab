// The devices behind a CSMI adapter: its phys, then the expanders behind them.
#include "velk/system/ControllerDeviceDiscovery.h"

#include "velk/core/Conversions.h"
#include "velk/core/DebugLog.h"
#include "velk/core/HexText.h"
#include "velk/system/CSMITransport.h"
#include "velk/system/DeviceBehindController.h"
#include "velk/system/ExpanderWalk.h"
#include "velk/system/OpenAddress.h"

#include <algorithm>

using namespace Core::SysMod;

namespace {

constexpr int DiscoveryMask = 0x08;
constexpr std::size_t PhyInfoSize = 2080;
constexpr std::size_t NumberOfPhysOffset = 28;
constexpr std::size_t PhyEntriesOffset = 32;
constexpr std::size_t PhyEntrySize = 64;
// 32 entries of 64 bytes after offset 32 give the 2080-byte reply buffer.
constexpr uint8_t MaxPhys = 32;  // the entries the reply holds

// Phy entry offsets.
constexpr std::size_t SASAddress = 12;
constexpr std::size_t PhyIdentifier = 20;
constexpr std::size_t PortIdentifier = 28;
constexpr std::size_t NegotiatedLinkRate = 29;
constexpr std::size_t AttachedDeviceType = 36;
constexpr std::size_t AttachedTargetProtocols = 39;
constexpr std::size_t AttachedSASAddress = 48;

// Entry index i starts at 32 + 64·i; index 2 starts at 160, and its phy identifier is at 180. The
// caller keeps the index below the entries the driver returned.
CSMIPhyEntry phyEntry(const RequestBuffer& reply, std::size_t index)
{
    const std::size_t at = PhyEntriesOffset + index * PhyEntrySize;
    CSMIPhyEntry entry;
    entry.phyIdentifier = reply[at + PhyIdentifier];
    entry.portIdentifier = reply[at + PortIdentifier];
    entry.negotiatedLinkRate = reply[at + NegotiatedLinkRate];
    reply.getBytes(at + SASAddress, entry.sasAddress, sizeof entry.sasAddress);
    entry.attachedDeviceType = reply[at + AttachedDeviceType];
    entry.attachedTargetProtocols = reply[at + AttachedTargetProtocols];
    reply.getBytes(at + AttachedSASAddress, entry.attachedSASAddress, sizeof entry.attachedSASAddress);
    return entry;
}

// False when a request of the walk failed, was refused or was answered short.
bool walkPhys(RequestContext& context, const NodeHandle& node, CSMIPhysicalDeviceMap& devices)
{
    RequestBuffer reply(PhyInfoSize);
    uint32_t returnCode = 0;
    // Fails both when the request did not reach the driver and when the driver refused it, logging
    // both codes.
    if (!SendCSMIIoctl(context, node, CSMIGetPhyInfo, reply, returnCode) || returnCode != 0) {
        Common::DebugLogMasked(DiscoveryMask,
                               "CSMI GetPhyInfo failed in DiscoverCSMIPhysicalDevices. ReturnCode: 0x%08X, llError: 0x%08X",
                               returnCode, context.lowLevelStatus);
        return false;
    }
    // A reply that did not reach the phy count names no phy.
    if (context.bytesReturned <= NumberOfPhysOffset) {
        // With 28 bytes or fewer returned, the count byte was not moved, so it cannot be read.
        return false;
    }
    // The count is capped at 32, the entries the buffer can hold.
    const uint8_t phys = std::min(reply[NumberOfPhysOffset], MaxPhys);
    Common::DebugLogMasked(DiscoveryMask, "CSMI GetPhysInfo returns %d phys", phys);
    // A driver may return less than the entries of the phys it counts: only
    // the entries it returned whole are read, so that no address is taken
    // from bytes it did not move.
    const std::size_t returnedEntries =
        context.bytesReturned > PhyEntriesOffset ? (context.bytesReturned - PhyEntriesOffset) / PhyEntrySize : 0;
    // Example: 160 bytes returned gives (160 − 32) / 64 = 2 entries. A count of 4 then reads only
    // phys 0 and 1 and marks the walk incomplete.
    bool answered = returnedEntries >= phys;
    for (uint8_t i = 0; i < std::min<std::size_t>(phys, returnedEntries); ++i) {
        const CSMIPhyEntry entry = phyEntry(reply, i);
        const uint8_t type = entry.attachedDeviceType;
        const uint8_t protocols = entry.attachedTargetProtocols;
        // An end device is recorded only when it speaks SATA or SSP, and an expander is walked
        // only when it speaks SMP; anything else is logged and skipped.
        if (type == AttachedEndDevice && (protocols & (TargetSATA | TargetSSP)) != 0) {
            Common::DebugLogMasked(DiscoveryMask, "Phy %d: End device.", i);
            // The call comes before `&& answered` so that each phy is still recorded after an
            // earlier failure; the other order would short-circuit and skip it.
            answered = RecordCSMIEndDevice(context, node, entry, nullptr, i, devices) && answered;
        } else if ((type == AttachedEdgeExpander || type == AttachedFanoutExpander) && (protocols & TargetSMP) != 0) {
            Common::DebugLogMasked(DiscoveryMask, "Phy %d: Expander.", i);
            answered = WalkCSMIExpander(context, node, entry, nullptr, i, devices) && answered;
        } else {
            Common::DebugLogMasked(DiscoveryMask, "Phy %d: Unknown or not connected.", i);
        }
    }
    return answered;
}

// Builds "CSMI:" phy ":" and the 8 address bytes as hex with no separator, the form
// parseCSMIAddress in the transport reads back.
std::string csmiAddressText(uint8_t phy, const uint8_t* sasAddress)
{
    return "CSMI:" + Common::ByteToString(phy) + ":" + Common::BytesToHexString(sasAddress, 8, "");
}

// The kind of a record, or none for one to leave out. Expanders are told
// first: a fanout expander's type (0x30) has the end device's bit.
bool classify(uint8_t flags, const char*& kind, unsigned short& code)
{
    // Matched exactly and first: 0x30 has the end device bit 0x10, so the end-device test would
    // otherwise take it.
    if (flags == AttachedEdgeExpander || flags == AttachedFanoutExpander) {
        kind = "EXPANDER";
        code = KindExpander;
        return true;
    }
    if ((flags & AttachedEndDevice) == 0) {
        return false;
    }
    // An enclosure processor's flags are 0x0D OR 0x10, so 0x1D is filed as SEP.
    if ((flags & 0x0D) == 0x0D) {
        kind = "SEP";
        code = KindSEP;
        return true;
    }
    kind = "PHYSICAL_DRIVE";
    code = KindPhysicalDrive;
    // Any other end device is kept only when its flags are exactly 0x10. For 0x11 the kind is set
    // but false is returned, so the record is left out.
    return flags == AttachedEndDevice;
}

}  // namespace

DiscoveryCount DiscoverCSMIPhysicalDevices(const std::string& adapterAddress, DevicesByKind& devicesByKind)
{
    // Cleared first so that a failed open returns an empty map.
    devicesByKind.clear();
    Common::DebugLogMasked(DiscoveryMask, "Entered DiscoverCSMIPhysicalDevices.");
    DeviceAddress adapter;
    NodeHandle node;
    OpenAddress(adapterAddress, adapter, node);
    if (!IsNodeOpen(node)) {
        Common::DebugLogMasked(DiscoveryMask, "Node open failed in DiscoverCSMIPhysicalDevices. Code: 0x%08X",
                               node.lastError);
        return Incomplete();
    }
    RequestContext context(false);
    CSMIPhysicalDeviceMap devices;
    DiscoveryCount found;
    // The walk's result only marks the count as complete or not; devices recorded before a failure
    // are still filed below.
    found.complete = walkPhys(context, node, devices);

    // The map holds one record per SAS address key, so each key is filed once.
    for (const auto& record : devices) {
        const CSMIPhysicalDeviceInfo& info = record.second;
        const char* kind = nullptr;
        unsigned short code = 0;
        // Records that classify rejects are not filed and not counted.
        if (!classify(info.bDeviceFlags, kind, code)) {
            continue;
        }
        DeviceAddress fields = AddressBehind(adapter);
        fields[FieldProtocol] = Common::UShortToString(ProtocolCSMI);
        fields[FieldProtocolAddress] = csmiAddressText(info.bPhyIdentifier, info.bSASAddress);
        // A device attached directly gets its parent address built from the zero phy and zero
        // address its record holds.
        fields[FieldParentProtocolAddress] = csmiAddressText(info.bParentPhyIdentifier, info.bParentSASAddress);
        fields[FieldKind] = kind;
        FileDevice(devicesByKind, code, fields);
        ++found.found;
    }
    CloseNode(node);
    Common::DebugLogMasked(DiscoveryMask, "DiscoverCSMIPhysicalDevices discovered %d devices", found.found);
    return found;
}
