/*
 * Builds an adapter's identity from whatever attributes discovery attached to it, trying the
 * sources in a fixed order and stopping at the first one present. Sameness compares the resulting
 * ids, so a change in which attributes are present changes which adapters match.
 */
#include "velk/schema/HostBusAdapter.h"

#include "velk/core/Conversions.h"
#include "velk/core/TextCrc.h"
#include "velk/schema/AcceptOperation.h"
#include "velk/schema/SchemaAttributes.h"
#include "velk/schema/Visitors.h"
#include "velk/system/DeviceAddress.h"

namespace Schema {

HostBusAdapter::HostBusAdapter(const std::string& address) : ConcreteSCSIDevice(address) {
    AddAttribute(Common::pair<std::string, Core::AttributeValue>(ATTR_NAME_TYPE, ATTR_VALUE_TYPE_HBA));
}

HostBusAdapter::HostBusAdapter(const HostBusAdapter& other) = default;

HostBusAdapter::~HostBusAdapter() = default;

bool HostBusAdapter::IsSameDevice(Common::shared_ptr<Core::Device> other) {
    HostBusAdapter* adapter = dynamic_cast<HostBusAdapter*>(other.get());
    // Both sides go through GetUniqueId, so two adapters match only when the fallback chain yields
    // equal text for each.
    return adapter != nullptr && adapter->GetUniqueId() == GetUniqueId();
}

std::string HostBusAdapter::BuildUniqueId() {
    std::string id = "HBA:";
    if (HasAttribute(ATTR_NAME_DEVICE_NODE_NAME)) {
        id += Common::TextCrc32Decimal(GetAttributeText(ATTR_NAME_DEVICE_NODE_NAME));
        // A node name with IDE channel 1 gives "HBA:<crc>:1"; with no channel the id is just the
        // prefix and the CRC.
        if (HasAttribute(ATTR_NAME_DEVICE_IDE_CHANNEL)) id += ":" + GetAttributeText(ATTR_NAME_DEVICE_IDE_CHANNEL);
        return id;
    }
    if (HasAttribute(ATTR_NAME_WWN_PORT)) return id + GetAttributeText(ATTR_NAME_WWN_PORT);
    if (HasAttribute(ATTR_NAME_SAS_ADDRESS)) {
        const Common::list<Core::AttributeValue> addresses = GetAttribute(ATTR_NAME_SAS_ADDRESS).ToList();
        // An empty SAS address list still ends the search, leaving the id as the bare prefix.
        if (addresses.begin() != addresses.end()) id += addresses.begin()->ToString();
        return id;
    }
    const bool hasDomain = HasAttribute(ATTR_NAME_PCI_DOMAIN);
    const bool hasBus = HasAttribute(ATTR_NAME_PCI_BUS);
    const bool hasDevice = HasAttribute(ATTR_NAME_PCI_DEVICE);
    const bool hasFunction = HasAttribute(ATTR_NAME_PCI_FUNCTION);
    // Only the parts present are written, and each one except the function is followed by "_".
    // Domain 0, bus 3, device 0 and function 1 give "HBA:0_3_0_1", while bus 3 alone gives
    // "HBA:3_".
    if (hasDomain || hasBus || hasDevice || hasFunction) {
        if (hasDomain) id += GetAttributeText(ATTR_NAME_PCI_DOMAIN) + "_";
        if (hasBus) id += GetAttributeText(ATTR_NAME_PCI_BUS) + "_";
        if (hasDevice) id += GetAttributeText(ATTR_NAME_PCI_DEVICE) + "_";
        if (hasFunction) id += GetAttributeText(ATTR_NAME_PCI_FUNCTION);
        return id;
    }
    if (HasAttribute(ATTR_NAME_DEVICE_ID)) return id + GetAttributeText(ATTR_NAME_DEVICE_ID);
    if (HasAttribute(ATTR_NAME_SUBSYSTEM_ID)) return id + GetAttributeText(ATTR_NAME_SUBSYSTEM_ID);
    if (HasAttribute(ATTR_NAME_MARKETING_NAME)) return id + GetAttributeText(ATTR_NAME_MARKETING_NAME);
    // Reached only when none of the attributes checked above exists.
    return id + ":Fallthru:" + Common::TextCrc32Decimal(Core::SysMod::GetAddressField3(GetDeviceAddress()));
}

Core::OperationReturn HostBusAdapter::AcceptOperation(Core::VisitorDevice& operation) {
    return DispatchToVisitor<VisitorHostBusAdapter>(*this, operation);
}

}  // namespace Schema
