/*
 * Works out, for each name a fault's target may use, the kinds of request that can be sent to it.
 * reachOf walks every adapter and collects the kinds it offers under each name. These names are
 * the adapter itself, its disk targets by name and SCSI address, and its CSMI and SIS nodes and
 * addressed devices; they also include its NVMe and CISS drives. add merges the kinds of any name
 * listed more than once. targetReach rebuilds this map on every call and, when a name is not in
 * it, falls back to reading an eight-byte CISS address.
 */
#include "fault_reach.h"

#include <cctype>
#include <initializer_list>
#include <map>

#include "../objects/miniport_from_description.h"
#include "sim/sas.h"
#include "sim/volumes.h"

namespace sim::description {
namespace {

using Request = RequestKind;
using Reach = std::map<std::string, std::set<Request>>;

// On first use, operator[] creates an empty set, so a name added by several parts ends up with the
// union of their kinds.
void add(Reach& reach, const std::string& name, std::initializer_list<Request> kinds) {
    reach[name].insert(kinds);
}

// A device behind a CSMI port or inside the SIS tunnel: SSP to a SCSI unit,
// SMP to an expander, both logged at its SAS or device address.
void addAddressed(Reach& reach, const std::string& adapter, const AddressedDeviceDescription& device) {
    // An expander is reached by Smp and any other device by CsmiSsp. Both are listed under the
    // device's name and under "adapter/<SAS address>".
    const auto kind = device.kind == AddressedDeviceDescription::Kind::Expander ? Request::Smp : Request::CsmiSsp;
    add(reach, device.name, {kind});
    add(reach, adapter + "/" + sasAddressText(device.address), {kind});
}

// The devices a controller's management commands name (and its
// deferred-update engine runs commands to), by name.
void addManaged(Reach& reach, const MiniportDescription& miniport, std::initializer_list<Request> carriers) {
    for (const AddressedDeviceDescription& device : miniport.devices) {
        // Every device but an expander is managed; an expander is managed only when its number is
        // set.
        if (device.kind != AddressedDeviceDescription::Kind::Expander || device.number) {
            add(reach, device.name, carriers);
            add(reach, device.name, {Request::DeferredCommand, Request::DeferredReset});
        }
    }
}

Reach reachOf(const StorageDescription& storage) {
    Reach reach;
    for (const AdapterDescription& a : storage.adapters) {
        // The adapter's own objects: property queries and the bus rescan.
        add(reach, a.name, {Request::Query, Request::NoDataQuery});
        for (const AdapterDisk& disk : adapterDisks(a)) {
            const TargetDescription& t = *disk.target;
            // Each disk target is listed under its name and under its SCSI address. It is reached
            // by ATA pass-through when marked ata and by SCSI pass-through otherwise, and by
            // queries only when it has objects.
            const Request passThrough = t.ata ? Request::AtaPassThrough : Request::ScsiPassThrough;
            for (const std::string& name : {t.name, scsiAddressText(a.name, t.address)}) {
                add(reach, name, {passThrough});
                if (!t.objects.empty()) {
                    add(reach, name, {Request::Query, Request::NoDataQuery});
                }
            }
        }
        const MiniportDescription& m = a.miniport;
        if (m.csmi) {
            add(reach, a.name, {Request::DriverAnswer});
            // With no phys, the PQI controller is reached by SSP under its name and under SAS
            // address 0.
            if (m.csmi->phys.empty()) {
                add(reach, pqiControllerName(a.name), {Request::CsmiSsp});
                add(reach, a.name + "/" + sasAddressText(0), {Request::CsmiSsp});
                if (m.csmi->management) {
                    addManaged(reach, m, {Request::CsmiSsp});
                }
            }
        }
        if (m.sis) {
            add(reach, a.name, {Request::DriverAnswer, Request::Tunnel});
            // The SIS node's name and its SCSI address both get AACAPI and SCSI pass-through; only
            // the address also gets Tunnel.
            const std::initializer_list<Request> node = {Request::AacapiPassThrough, Request::ScsiPassThrough};
            add(reach, sisNodeName(a.name), node);
            add(reach, scsiAddressText(a.name, m.sis->settings.node), node);
            add(reach, scsiAddressText(a.name, m.sis->settings.node), {Request::Tunnel});
            if (m.sis->management) {
                addManaged(reach, m, node);
            }
        }
        // Addressed devices are listed only when the adapter has CSMI or SIS.
        if (m.csmi || m.sis) {
            for (const AddressedDeviceDescription& device : m.devices) {
                addAddressed(reach, a.name, device);
            }
        }
        if (m.nvme) {
            add(reach, a.name, {Request::Nvme});
        }
        if (a.ciss) {
            add(reach, a.name, {Request::CissPassThrough, Request::DriverNoData, Request::DriverAnswer});
            for (const CissDriveDescription& drive : a.ciss->physical) {
                add(reach, drive.name, {Request::CissPassThrough, Request::DeferredCommand, Request::DeferredReset});
            }
            for (const CissLogicalDriveDescription& drive : a.ciss->logical) {
                add(reach, drive.target.name, {Request::CissPassThrough});
            }
        }
    }
    return reach;
}

// The requests that name a controller's device by its 8-byte address
// ("ctrl0/CISS:0000000000000000"), which the controller gives its devices.
std::optional<std::set<Request>> cissAddressReach(const StorageDescription& storage, const std::string& target) {
    // The text after the first slash must be "CISS:" followed by 16 upper-case hex digits, 5 + 16
    // = 21 characters, as in "ctrl0/CISS:00000000000000AB". Lower-case digits, or a target with no
    // slash (which gives an empty text), return nullopt.
    const size_t slash = target.find('/');
    const std::string text = slash == std::string::npos ? "" : target.substr(slash + 1);
    if (text.size() != 21 || !text.starts_with("CISS:")) {
        return std::nullopt;
    }
    for (size_t i = 5; i < text.size(); ++i) {
        if (!std::isxdigit(static_cast<unsigned char>(text[i])) || std::islower(static_cast<unsigned char>(text[i]))) {
            return std::nullopt;
        }
    }
    // The address's value is not looked up. The first adapter of that name, if it is CISS or has a
    // managing CSMI or SIS miniport, decides the kinds alone.
    for (const AdapterDescription& a : storage.adapters) {
        if (a.name != target.substr(0, slash)) {
            continue;
        }
        if (a.ciss) {
            return std::set<Request>{Request::CissPassThrough};
        }
        if (a.miniport.csmi && a.miniport.csmi->phys.empty() && a.miniport.csmi->management) {
            return std::set<Request>{Request::CsmiSsp};
        }
        if (a.miniport.sis && a.miniport.sis->management) {
            return std::set<Request>{Request::AacapiPassThrough, Request::ScsiPassThrough};
        }
    }
    return std::nullopt;
}

} // namespace

std::optional<std::set<RequestKind>> targetReach(const StorageDescription& storage, const std::string& target) {
    // An exact name in the map wins over reading the text as a CISS address.
    const Reach reach = reachOf(storage);
    if (const auto found = reach.find(target); found != reach.end()) {
        return found->second;
    }
    return cissAddressReach(storage, target);
}

} // namespace sim::description
