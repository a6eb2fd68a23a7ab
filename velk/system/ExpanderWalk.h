#pragma once
// The walk of a CSMI adapter's SAS domain: end devices are asked for their
// INQUIRY data through SSP pass-through, expanders for their phys through
// SMP REPORT GENERAL and DISCOVER, and what is found goes into the record map.

#include "velk/system/CSMIPhysicalDeviceInfo.h"
#include "velk/system/NodeHandle.h"
#include "velk/system/RequestContext.h"

#include <cstdint>

namespace Core::SysMod {

// A phy and what its link leads to: an adapter phy from the phy information
// reply, or an expander phy from a DISCOVER response.
struct CSMIPhyEntry {
    uint8_t phyIdentifier = 0;
    uint8_t portIdentifier = 0;
    uint8_t negotiatedLinkRate = 0;
    uint8_t sasAddress[8] = {};
    uint8_t attachedDeviceType = 0;       // 0x10 end device, 0x20 or 0x30 expander
    uint8_t attachedTargetProtocols = 0;  // 0x01 SATA, 0x02 SMP, 0x04 STP, 0x08 SSP
    uint8_t attachedSASAddress[8] = {};
};

// The expander a walk goes through: the adapter phy and port that reach it,
// and its own SAS address.
struct ExpanderWalkRecord {
    uint8_t phyIdentifier = 0;
    uint8_t portIdentifier = 0;
    uint8_t negotiatedLinkRate = 0;
    uint8_t attachedTargetProtocols = 0;
    uint8_t sasAddress[8] = {};
    uint8_t numberOfPhys = 0;
};

enum CSMIAttached : uint8_t {
    AttachedEndDevice = 0x10,
    AttachedEdgeExpander = 0x20,
    AttachedFanoutExpander = 0x30,
};

enum CSMITargetProtocol : uint8_t {
    TargetSATA = 0x01,
    TargetSMP = 0x02,
    TargetSTP = 0x04,
    TargetSSP = 0x08,
};

// Records an end device (of attached device type 0x10) by the peripheral
// type of its INQUIRY data: disks and enclosure processors; tapes are only
// logged. `parent` is null for a device on an adapter phy. False when the
// INQUIRY failed, was refused or was answered short.
bool RecordCSMIEndDevice(RequestContext& context, const NodeHandle& node, const CSMIPhyEntry& entry,
                         const ExpanderWalkRecord* parent, uint8_t phyIndex, CSMIPhysicalDeviceMap& devices);

// Records the expander the entry attaches and everything behind it. An
// expander already recorded is not walked again. False when a request of
// the walk failed, was refused or was answered short (what the others found
// is recorded). A phy whose DISCOVER response came cut short (SMPResponseWhole)
// or without the fields read is left out, as when its DISCOVER fails; the
// phys of a REPORT GENERAL that did not move its phy count are not walked.
bool WalkCSMIExpander(RequestContext& context, const NodeHandle& node, const CSMIPhyEntry& entry,
                      const ExpanderWalkRecord* parent, uint8_t phyIndex, CSMIPhysicalDeviceMap& devices);

}  // namespace Core::SysMod
