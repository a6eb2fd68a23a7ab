/*
 * Turns each storage-port device interface reported by the configuration manager into one device
 * address and appends it to one of four lists. For each interface, scanAdapter locates the device
 * node, fills the identity fields, parses the hardware ids and asks the caller's predicate for a
 * type. describeType then sets the kind, protocol and driver fields, a type-specific probe runs,
 * and handOut files the formatted address by its final kind. An adapter dropped at any step adds
 * an empty DiscoveryCount, and ScanStorageAdapters sums the per-adapter counts.
 */
#include "velk/system/StorageAdapterScan.h"

#include "velk/core/Conversions.h"
#include "velk/core/DebugLog.h"
#include "velk/system/AACAPITransport.h"
#include "velk/system/AdapterDriverProbes.h"
#include "velk/system/AdapterIdentity.h"
#include "velk/system/AdapterLocation.h"
#include "velk/system/DevNodeProperty.h"
#include "velk/system/DeviceInterfaceList.h"
#include "velk/system/DriverServiceTable.h"
#include "velk/system/WideText.h"

#include "platform/config_manager.h"

#include <vector>

namespace Core::SysMod {

namespace {

using namespace Interface::SysMod::Discovery;

// Debug-log mask that every message of this scan is written under.
constexpr int DiscoveryMask = 0x08;
// Location-info prefix that marks a node as an IDE channel; describeGenericAdapter then describes
// the channel by its parent controller.
const std::string IdeChannelPrefix = "Channel ";

// References to the caller's four lists, bundled so each helper can append to them; it lives only
// for one ScanStorageAdapters call.
struct AdapterLists {
    Common::list<std::string>& raidControllers;
    Common::list<std::string>& csmiAdapters;
    Common::list<std::string>& nvmeDevices;
    Common::list<std::string>& otherAdapters;
};

// The device node of an interface; false when it cannot be located. An
// interface without an instance id has no node (an empty id would locate the
// root of the tree).
bool locateNode(const std::u16string& interfacePath, DEVINST& node)
{
    // The instance id comes back as UTF-8 and is widened again for CM_Locate_DevNodeW; npos leaves
    // it uncut.
    std::u16string instanceId =
        Utf8ToWide(GetInterfaceProperty(interfacePath, DEVPKEY_Device_InstanceId), std::u16string::npos);
    return !instanceId.empty() &&
           CM_Locate_DevNodeW(&node, instanceId.data(), CM_LOCATE_DEVNODE_NORMAL) == CR_SUCCESS;
}

std::string serviceOf(DEVINST node)
{
    // Upper-cased so that comparisons against upper-case names such as "XQCISSS3" match whatever
    // case the property holds.
    return Common::ToUpper(GetDevNodeProperty(node, DEVPKEY_Device_Service));
}

// The kind, protocol and driver fields of the adapter's type.
void describeType(DEVINST node, EnStorageAdapterType type, const std::string& service, DeviceAddress& fields)
{
    // Written as the protocol address of CISS and PQI controllers: "CISS:" followed by sixteen '0'
    // characters.
    const std::string allZeroAddress = "CISS:" + std::string(16, '0');
    // Every branch overwrites FieldKind. The default branch covers StorageAdapterGeneric and any
    // value not listed, and names the driver after its service.
    switch (type) {
    case StorageAdapterCISS:
        fields[FieldKind] = "ARRAY_CONTROLLER";
        fields[FieldProtocol] = "0";
        fields[FieldProtocolAddress] = allZeroAddress;
        // Only this one service turns the "NO" controller mode that scanAdapter set into
        // "YES:ENABLED".
        if (service == "XQCISSS3") {
            fields[FieldControllerMode] = "YES:ENABLED";
        }
        break;
    case StorageAdapterSIS:
        fields[FieldKind] = "ARRAY_CONTROLLER";
        fields[FieldProtocol] = "2";
        fields[FieldDriverName] = "archba.sys";
        fields[FieldDriverVersion] = GetDevNodeProperty(node, DEVPKEY_Device_DriverVersion);
        break;
    case StorageAdapterPQI:
        fields[FieldKind] = "ARRAY_CONTROLLER";
        fields[FieldProtocol] = "4";
        fields[FieldProtocolAddress] = allZeroAddress;
        break;
    // The adapter stays an array controller, so handOut still lists it among the RAID controllers,
    // with its status flagged.
    case StorageAdapterBadDriver:
        fields[FieldStatus] = "BAD_DRIVER";
        fields[FieldKind] = "ARRAY_CONTROLLER";
        fields[FieldDriverName] = service;
        fields[FieldDriverVersion] = GetDevNodeProperty(node, DEVPKEY_Device_DriverVersion);
        break;
    case StorageAdapterCSMIHBA:
        fields[FieldKind] = "CSMI_HBA";
        break;
    case StorageAdapterNVMe:
        fields[FieldKind] = "NVME_DEVICE";
        break;
    default:
        fields[FieldKind] = "DUMB_HBA";
        fields[FieldDriverName] = service;
        fields[FieldDriverVersion] = GetDevNodeProperty(node, DEVPKEY_Device_DriverVersion);
        break;
    }
}

// A SIS controller is reached through its virtual enclosure-processor node;
// without one it is a plain host bus adapter.
void probeSisController(DEVINST node, DeviceAddress& fields)
{
    // On failure the kind drops to DUMB_HBA, so handOut sends the address through
    // describeGenericAdapter into the other-adapters list instead of the RAID list.
    if (ProbeSISAdapter(fields)) {
        fields[FieldStatus] = "OK";
        fields[FieldPciLocation] = FormatPciLocation(GetDevNodeProperty(node, DEVPKEY_Device_LocationInfo));
    } else {
        fields[FieldKind] = "DUMB_HBA";
        Common::DebugLogMasked(DiscoveryMask, "Virtual SEP node was not found");
    }
    // Done on both outcomes, so the description comes from this node even for a demoted
    // controller.
    fields[FieldPhysicalDrivePath].clear();
    fields[FieldDescription] = GetDevNodeProperty(node, DEVPKEY_Device_DeviceDesc);
}

// A generic adapter; an IDE channel takes its controller's id, description
// and position.
void describeGenericAdapter(DEVINST node, DeviceAddress& fields)
{
    fields[FieldPhysicalDrivePath].clear();
    fields[FieldDescription] = GetDevNodeProperty(node, DEVPKEY_Device_DeviceDesc);
    std::string location = GetDevNodeProperty(node, DEVPKEY_Device_LocationInfo);
    // compare with a count only matches when the location begins with the whole prefix: "Channel
    // 0" matches, while "Chan" and "PCI bus 3" do not.
    if (location.compare(0, IdeChannelPrefix.size(), IdeChannelPrefix) == 0) {
        fields[FieldIdeChannel] = location;
        DEVINST parent = 0;
        std::string parentId;
        // Only when both the parent and its id are read do the description, base id, hardware-id
        // fields and location switch to the controller's. Otherwise the channel's own location is
        // kept.
        if (CM_Get_Parent(&parent, node, 0) == CR_SUCCESS && GetDeviceId(parent, parentId)) {
            fields[FieldDescription] = GetDevNodeProperty(parent, DEVPKEY_Device_DeviceDesc);
            fields[FieldBaseId] = parentId;
            location = GetDevNodeProperty(parent, DEVPKEY_Device_LocationInfo);
            ParseHardwareIds(GetDevNodeProperty(parent, DEVPKEY_Device_HardwareIds), serviceOf(parent), fields);
        }
    }
    // With no location, no PCI location field is written at all.
    if (!location.empty()) {
        fields[FieldPciLocation] = FormatPciLocation(location);
    }
}

// The format must take three %s, in this order: base id, node path, driver service.
void logDiscovered(const char* format, const DeviceAddress& fields, const std::string& service)
{
    Common::DebugLogMasked(DiscoveryMask, format, fields[FieldBaseId].c_str(), fields[FieldNodePath].c_str(),
                           service.c_str());
}

// Puts the address in the list of its kind.
void handOut(DEVINST node, const std::string& service, DeviceAddress& fields, AdapterLists& lists)
{
    // Dispatches on the kind set by describeType, possibly lowered to DUMB_HBA by
    // probeSisController.
    const std::string& kind = fields[FieldKind];
    if (kind == "ARRAY_CONTROLLER") {
        fields[FieldDescription] = GetDevNodeProperty(node, DEVPKEY_Device_DeviceDesc);
        logDiscovered("Discovered Veldraid/HBA Controller. BaseID: %s. Node: %s. Driver ID: %s", fields, service);
        // Each branch finishes its fields before FormatDeviceAddress, because anything written
        // after formatting would not reach the list.
        lists.raidControllers.push_back(FormatDeviceAddress(fields));
    } else if (kind == "CSMI_HBA") {
        logDiscovered("Discovered CSMI HBA Controller. BaseID: %s. Node: %s. Driver ID: %s", fields, service);
        lists.csmiAdapters.push_back(FormatDeviceAddress(fields));
    } else if (kind == "NVME_DEVICE") {
        // The log is written before the NVMe fields are refreshed. It shows only the base id, node
        // path and service, which those updates leave unchanged.
        logDiscovered("Discovered NVME Device. BaseID: %s. Node: %s. Driver ID: %s", fields, service);
        fields[FieldPhysicalDrivePath].clear();
        fields[FieldDescription] = GetDevNodeProperty(node, DEVPKEY_Device_DeviceDesc);
        fields[FieldPciLocation] = FormatPciLocation(GetDevNodeProperty(node, DEVPKEY_Device_LocationInfo));
        lists.nvmeDevices.push_back(FormatDeviceAddress(fields));
    } else {
        // Any kind other than the three above, including DUMB_HBA, is described as a generic
        // adapter before it is formatted.
        describeGenericAdapter(node, fields);
        lists.otherAdapters.push_back(FormatDeviceAddress(fields));
    }
}

// One adapter: 1 when its address was handed out; incomplete when a probe
// of its driver was not answered.
DiscoveryCount scanAdapter(const std::u16string& interfacePath, StorageAdapterDiscoveryPredicate& predicate,
                           AdapterLists& lists)
{
    DEVINST node = 0;
    // An interface with no locatable node is skipped and adds nothing to the count.
    if (!locateNode(interfacePath, node)) {
        return DiscoveryCount();
    }
    DeviceAddress fields;
    fields[FieldBaseId] = GetDevNodeProperty(node, DEVPKEY_Device_InstanceId);
    // The node path is the interface path itself, converted to UTF-8.
    fields[FieldNodePath] = WideToUtf8(interfacePath.c_str(), interfacePath.size());
    const std::string hardwareId = GetDevNodeProperty(node, DEVPKEY_Device_HardwareIds);
    const std::string service = serviceOf(node);
    fields[FieldDriverService] = service;
    // Hardware ids that do not parse drop the adapter before the predicate is asked.
    if (!ParseHardwareIds(hardwareId, service, fields)) {
        return DiscoveryCount();
    }
    EnStorageAdapterType type = StorageAdapterGeneric;
    // The type starts out generic, so a predicate that accepts without writing the type yields a
    // generic adapter; a false result drops the adapter.
    if (!predicate.Classify(fields, type)) {
        return DiscoveryCount();
    }
    // These defaults come before FormatSlotLocation and describeType so that either of them can
    // overwrite them.
    fields[FieldControllerMode] = "NO";
    fields[FieldLocation] = "UNKNOWN";
    FormatSlotLocation(node, fields);
    fields[FieldDriverVersion] = GetDevNodeProperty(node, DEVPKEY_Device_DriverVersion);
    describeType(node, type, service, fields);

    // The count of one is fixed before probing. An unanswered probe only marks the count
    // incomplete, and the address is still handed out.
    DiscoveryCount handedOut{1};
    switch (type) {
    case StorageAdapterCISS:
    case StorageAdapterPQI:
    case StorageAdapterCSMIHBA:
        handedOut.complete = ProbeAdapterDriver(fields, type);
        break;
    case StorageAdapterSIS:
        probeSisController(node, fields);
        break;
    case StorageAdapterBadDriver:
        // A bad-driver controller has no probe, so its PCI location is recorded here.
        fields[FieldPciLocation] = FormatPciLocation(GetDevNodeProperty(node, DEVPKEY_Device_LocationInfo));
        break;
    default:
        break;
    }
    handOut(node, service, fields, lists);
    return handedOut;
}

}  // namespace

DiscoveryCount ScanStorageAdapters(Common::list<std::string>& raidControllers, Common::list<std::string>& csmiAdapters,
                                   Common::list<std::string>& nvmeDevices, Common::list<std::string>& otherAdapters,
                                   StorageAdapterDiscoveryPredicate& predicate)
{
    // Called only for its effect, before any interface is listed; the returned table is not used
    // here.
    GetDriverServiceTable();  // made by the first scan
    std::vector<std::u16string> interfaces;
    // If listing fails, an empty count comes back and none of the lists is touched.
    if (!ListDeviceInterfaces(GUID_DEVINTERFACE_STORAGEPORT, interfaces)) {
        return DiscoveryCount();
    }
    AdapterLists lists{raidControllers, csmiAdapters, nvmeDevices, otherAdapters};
    DiscoveryCount count;
    // Counts are summed in interface order, so one incomplete adapter makes the total incomplete
    // only if DiscoveryCount's += carries the flag.
    for (const std::u16string& path : interfaces) {
        count += scanAdapter(path, predicate, lists);
    }
    return count;
}

}  // namespace Core::SysMod
