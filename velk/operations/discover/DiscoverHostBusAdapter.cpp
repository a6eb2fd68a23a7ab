/*
 * Publishes a host bus adapter under the root for each storage adapter address the system lists,
 * taking CSMI adapters first, then NVMe devices, then the rest. Each address is parsed into
 * fields, which become the adapter's type, PCI, slot, ID, version and identity attributes. The
 * published subsystem ID text then keys two static tables built from the same name rows, one for
 * the HBA name code and one for the display name. An adapter is attached only when its PCI
 * location field has the expected length, although its attributes are set either way.
 */
#include "velk/operations/discover/DiscoverHostBusAdapter.h"

#include <initializer_list>
#include <map>

#include "velk/core/Conversions.h"
#include "velk/core/HexText.h"
#include "velk/core/List.h"
#include "velk/operations/identity/HostBusAdapterNameRows.h"
#include "velk/schema/HostBusAdapter.h"
#include "velk/schema/ModRoot.h"
#include "velk/schema/SchemaAttributes.h"
#include "velk/system/DeviceAddress.h"
#include "velk/system/StorageAdapterIterator.h"

namespace Operations {

namespace {

using namespace Core::SysMod;

constexpr char kDefaultDisplayName[] = "Host Bus Adapter";

std::string AdapterType(const std::string& kind)
{
    // Any unrecognised or empty kind maps to the generic HBA type.
    if (kind == "CSMI_HBA") {
        return ATTR_VALUE_ADAPTER_TYPE_CSMI_HBA;
    }
    if (kind == "NVME_DEVICE") {
        return ATTR_VALUE_ADAPTER_TYPE_NVME;
    }
    return ATTR_VALUE_ADAPTER_TYPE_GENERIC_HBA;
}

// The slot of an "S" location; every other location has none.
std::string SlotText(const std::string& location)
{
    // Only a location whose part before the first colon is exactly S yields a slot. S:3 gives 3,
    // while P:3, S3 or S:UNKNOWN fall through to the unknown-slot result.
    const std::size_t colon = location.find(':');
    if (location != "UNKNOWN" && colon != std::string::npos && location.compare(0, colon, "S") == 0) {
        const std::string slot = location.substr(colon + 1);
        if (slot != "UNKNOWN") {
            return slot;
        }
    }
    return "ATTR_VALUE_SLOT_UNKNOWN";
}

}  // namespace

DiscoverHostBusAdapter::DiscoverHostBusAdapter() = default;

DiscoverHostBusAdapter::~DiscoverHostBusAdapter() = default;

Core::OperationReturn DiscoverHostBusAdapter::visit(Schema::ModRoot& root)
{
    StorageAdapterIterator adapters;
    for (const Common::list<std::string>* list : {&adapters.csmiAdapters, &adapters.nvmeDevices, &adapters.otherAdapters}) {
        for (const std::string& address : *list) {
            Common::shared_ptr<Core::Device> child(new Schema::HostBusAdapter(address));
            // Attributes are published on every adapter, but only one whose PCI location passes
            // the length check is attached to the root.
            if (PublishAdapterAttributes(static_cast<Schema::HostBusAdapter&>(*child), address)) {
                PublishChild(root, child);
            }
        }
    }
    return Core::OperationReturn(ATTR_VALUE_STATUS_SUCCESS);
}

std::string DiscoverHostBusAdapter::GetName() const
{
    return OPERATION_DISCOVER_HOST_BUS_ADAPTERS;
}

bool DiscoverHostBusAdapter::PublishAdapterAttributes(Schema::HostBusAdapter& adapter, const std::string& address)
{
    DeviceAddress fields;
    ParseDeviceAddress(address, fields);
    // Both IDs are published twice, as decimal text and as hex text. The decimal subsystem text is
    // the key that PublishHbaName and GetHbaDisplayName look up.
    const uint32_t subsystemId = ReadAdapterHexField(fields[FieldPciSubsystemIds]);
    const uint32_t deviceId = ReadAdapterHexField(fields[FieldPciIds]);
    InitialAttributes attributes = {
        {ATTR_NAME_ADAPTER_TYPE, AdapterType(fields[FieldKind])},
        {ATTR_NAME_BUS_TYPE, ATTR_VALUE_BUS_TYPE_PCI},
    };
    AddPciLocation(attributes, SplitPciLocation(fields[FieldPciLocation]));
    attributes.emplace_back(ATTR_NAME_SLOT, SlotText(fields[FieldLocation]));
    attributes.emplace_back(ATTR_NAME_SUBSYSTEM_ID, Common::NumberToString<unsigned int>(subsystemId));
    attributes.emplace_back(ATTR_NAME_SUBSYSTEM_ID_HEX, Common::DWordToHexString(subsystemId));
    attributes.emplace_back(ATTR_NAME_DEVICE_ID, Common::NumberToString<unsigned int>(deviceId));
    attributes.emplace_back(ATTR_NAME_DEVICE_ID_HEX, Common::DWordToHexString(deviceId));
    PublishInitialAttributes(adapter, attributes);
    // This must follow the first publish, since both name lookups read the subsystem ID attribute
    // back from the adapter.
    PublishHbaName(adapter);
    std::string marketingName = GetHbaDisplayName(adapter);
    // The description field replaces the display name only when the tables gave the default name
    // and the description is not empty.
    if (marketingName == kDefaultDisplayName && !fields[FieldDescription].empty()) {
        marketingName = fields[FieldDescription];
    }
    PublishInitialAttributes(adapter, {
                                          {ATTR_NAME_MARKETING_NAME, marketingName},
                                          {ATTR_NAME_STATUS, ATTR_VALUE_STATUS_OK},
                                          {ATTR_NAME_FIRMWARE_VERSION, fields[FieldFirmwareRevision]},
                                          {ATTR_NAME_OPTION_ROM_VERSION, fields[FieldBiosRevision]},
                                          {ATTR_NAME_SERIAL_NUMBER, fields[FieldSerialNumber]},
                                          {ATTR_NAME_DEVICE_NODE_NAME, fields[FieldNodePath]},
                                          {ATTR_NAME_DEVICE_IDE_CHANNEL, fields[FieldIdeChannel]},
                                      });
    // A PCI location of any other length, including an empty field, keeps the adapter off the
    // tree.
    return fields[FieldPciLocation].size() == 10;
}

void DiscoverHostBusAdapter::PublishHbaName(Schema::HostBusAdapter& adapter)
{
    // The table is built once, on first use. emplace keeps the first row when two rows share a
    // subsystem ID, and the display table follows the same rule.
    static const std::map<std::string, std::string> codes = [] {
        std::map<std::string, std::string> table;
        for (const HostBusAdapterNameRow& row : HostBusAdapterNameRows) {
            table.emplace(row.subsystemId, row.nameCode);
        }
        return table;
    }();
    // Without a subsystem ID no name code is published. The display-name lookup has no such guard
    // and falls back to the default name.
    if (!adapter.HasAttribute(ATTR_NAME_SUBSYSTEM_ID)) {
        return;
    }
    const auto found = codes.find(adapter.GetAttributeText(ATTR_NAME_SUBSYSTEM_ID));
    if (found != codes.end()) {
        PublishInitialAttributes(adapter, {{ATTR_NAME_HBA_NAME, found->second}});
    }
}

std::string DiscoverHostBusAdapter::GetHbaDisplayName(Schema::HostBusAdapter& adapter)
{
    static const std::map<std::string, std::string> names = [] {
        std::map<std::string, std::string> table;
        for (const HostBusAdapterNameRow& row : HostBusAdapterNameRows) {
            table.emplace(row.subsystemId, row.displayName);
        }
        return table;
    }();
    const auto found = names.find(adapter.GetAttributeText(ATTR_NAME_SUBSYSTEM_ID));
    return found != names.end() ? found->second : kDefaultDisplayName;
}

}  // namespace Operations
