// The storage enclosure discovery's visit on a CSMI host bus adapter: the
// adapter's devices arranged by the expander they hang below, walked from
// the expanders attached to the adapter. Topology keys are the two hex
// digits of a port number followed by a SAS address.

#include <algorithm>
#include <string>

#include "velk/commands/SCSIIdentify.h"
#include "velk/commands/SCSIReadVPDPage.h"
#include "velk/core/Conversions.h"
#include "velk/core/DebugLog.h"
#include "velk/core/Device.h"
#include "velk/core/HexText.h"
#include "velk/operations/discover/AdapterDomainWalk.h"
#include "velk/operations/discover/DiscoverStorageEnclosure.h"
#include "velk/schema/HostBusAdapter.h"
#include "velk/schema/SEP.h"
#include "velk/schema/SchemaAttributes.h"
#include "velk/schema/StorageEnclosure.h"
#include "velk/system/DeviceAddress.h"
#include "velk/system/PhysicalDeviceAddressMap.h"

namespace Operations {

namespace {

using AddressMap = Core::SysMod::PhysicalDeviceAddressMap;

// A parent SAS address of sixteen zeros: attached to the adapter itself.
const char* const kAdapterAddress = "0000000000000000";
constexpr std::size_t kPortDigits = 2;
constexpr int kDebugMask = 8;

constexpr uint32_t kInquiryLength = 96;
constexpr uint32_t kProductId = 16;
constexpr uint32_t kProductIdWidth = 16;
constexpr uint32_t kRevision = 32;
constexpr uint32_t kRevisionWidth = 4;
constexpr std::size_t kSerialLength = 3;
constexpr std::size_t kSerial = 4;
constexpr uint32_t kSerialTimeoutSeconds = 15;

std::string TopologyKey(uint8_t port, const std::string& sasAddress)
{
    return Common::ByteToHexString(port) + sasAddress;
}

// The field's bytes as they stand, NUL bytes included: a NUL-padded product
// id names a different product from a blank-padded one. Empty when the
// processor did not move the field whole.
std::string InquiryText(const ScsiCommand& read, const uint8_t* inquiry, uint32_t offset, uint32_t width)
{
    if (!read.Moved(offset, width)) {
        return std::string();
    }
    return std::string(reinterpret_cast<const char*>(inquiry + offset), width);
}

// The unit serial number page's serial number, trimmed; empty when the page
// cannot be read. A length past the page's buffer is cut to it.
std::string ReadUnitSerialNumber(Schema::SEP& sep)
{
    uint8_t page[VPDPage80::kLength] = {};
    VPDPage80 command(page);
    command.SetCacheLookupDisabled(true);
    command.SetTimeout(kSerialTimeoutSeconds);
    if (!command.Send(static_cast<ConcreteSCSIDevice&>(sep))) {
        return std::string();
    }
    const std::size_t length =
        std::min<std::size_t>({page[kSerialLength], sizeof page - kSerial, std::size_t{command.GetDataInMoved()} - kSerial});
    return Common::Trim(std::string(reinterpret_cast<const char*>(page + kSerial), length));
}

// An expander's own address: its key joins the table of its parent and
// collects the expander's address below it.
void AddExpander(const std::string& address, const std::string& parentKey,
                 DiscoverStorageEnclosure::AttachedDevices& attached,
                 DiscoverStorageEnclosure::ExpanderAddresses& expanders,
                 DiscoverStorageEnclosure::ExpandersByParent& expandersByParent)
{
    const std::string key =
        TopologyKey(AddressMap::GetCSMIPortNumber(address), AddressMap::GetProtocolAddressTail(address));
    expanders.insertOrReplace(Common::pair<std::string, std::string>(key, address));
    expandersByParent[parentKey].push_back(key);
    attached[key].push_back(address);
}

}  // namespace

Core::OperationReturn DiscoverStorageEnclosure::visit(Schema::HostBusAdapter& adapter)
{
    AddressMap addresses(AdapterDomainWalk(*this, adapter));
    AttachedDevices attached;
    ExpanderAddresses expanders;
    ExpandersByParent expandersByParent;
    for (auto it = addresses.beginAll(); it != addresses.endAll(); ++it) {
        const std::string address = *it;
        const uint8_t kind = AddressMap::GetDeviceKindCode(address);
        const std::string parentAddress = AddressMap::GetParentCSMIAddress(address);
        const std::string parentKey = TopologyKey(AddressMap::GetParentCSMIPortNumber(address), parentAddress);
        if (kind == Core::SysMod::KindExpander) {
            AddExpander(address, parentKey, attached, expanders, expandersByParent);
        } else if (parentAddress != kAdapterAddress &&
                   (kind == Core::SysMod::KindPhysicalDrive || kind == Core::SysMod::KindSEP)) {
            attached[parentKey].push_back(address);
        }
    }

    // Walked from a copy: the walk takes each parent's entry out of the table.
    const ExpandersByParent roots = expandersByParent;
    for (const auto& entry : roots) {
        if (entry.first.size() < kPortDigits || entry.first.substr(kPortDigits) != kAdapterAddress) {
            continue;
        }
        for (const std::string& expander : entry.second) {
            WalkCSMIExpander(adapter, addresses, expander, attached, expanders, expandersByParent, 1);
        }
    }
    return Core::OperationReturn(ATTR_VALUE_STATUS_SUCCESS);
}

void DiscoverStorageEnclosure::WalkCSMIExpander(Schema::HostBusAdapter& adapter, AddressMap& addresses,
                                                const std::string& expanderKey, AttachedDevices& attached,
                                                ExpanderAddresses& expanders, ExpandersByParent& expandersByParent,
                                                int64_t index)
{
    Common::list<std::string> below;
    const auto found = attached.find(expanderKey);
    if (found != attached.end()) {
        below = found->second;
    }
    Common::shared_ptr<Core::Device> enclosure;
    Schema::StorageEnclosure::AddressList drives;
    for (const std::string& address : below) {
        const uint8_t kind = AddressMap::GetDeviceKindCode(address);
        if (kind == Core::SysMod::KindPhysicalDrive) {
            drives.push_back(address);
            continue;
        }
        if (kind != Core::SysMod::KindSEP) {
            continue;
        }
        const std::string sasAddress = AddressMap::GetProtocolAddressTail(address);
        auto* sep = new Schema::SEP(address, 1, sasAddress);
        const Common::shared_ptr<Core::Device> sepDevice(sep);
        uint8_t inquiry[kInquiryLength] = {};
        SCSIIdentify identify(inquiry, sizeof inquiry);
        identify.SetCacheLookupDisabled(true);
        if (!identify.Send(static_cast<ConcreteSCSIDevice&>(*sep))) {
            continue;
        }
        const std::string revision = Common::TrimRight(InquiryText(identify, inquiry, kRevision, kRevisionWidth));
        const std::string productId = InquiryText(identify, inquiry, kProductId, kProductIdWidth);
        PublishInitialAttribute(*sep, ATTR_NAME_BOX, std::to_string(index));
        PublishInitialAttribute(*sep, ATTR_NAME_PORT, Common::ByteToString(AddressMap::GetCSMIPortNumber(address)));
        PublishInitialAttribute(*sep, ATTR_NAME_WWID, sasAddress);
        PublishInitialAttribute(*sep, ATTR_NAME_FIRMWARE_REVISION, revision);
        PublishInitialAttribute(*sep, ATTR_NAME_PRODUCT_ID, productId);

        const std::string serial = ReadUnitSerialNumber(*sep);
        Common::DebugLogMasked(kDebugMask, "CSMI Enclosure Found. Index: %d, SN: %s", static_cast<int>(index),
                               serial.c_str());
        auto* created = new Schema::StorageEnclosure(static_cast<unsigned char>(index & 0xFF), serial, sasAddress);
        enclosure = Common::shared_ptr<Core::Device>(created);
        created->SetSEP(sepDevice);
        PublishInitialAttribute(*created, ATTR_NAME_FIRMWARE_REVISION, revision);
        PublishInitialAttribute(*created, ATTR_NAME_PRODUCT_ID, productId);
    }
    if (enclosure) {
        dynamic_cast<Schema::StorageEnclosure&>(*enclosure).SetDriveAddresses(drives);
        PublishEnclosureMarketingName(enclosure);
        Core::DevicePublisher::PublishDevice(adapter, enclosure);
    }

    // Each expander's children are walked once, so a topology that leads
    // back to an expander already walked ends there.
    const auto children = expandersByParent.find(expanderKey);
    if (children == expandersByParent.end()) {
        return;
    }
    const Common::list<std::string> next = children->second;
    expandersByParent.erase(expanderKey);
    for (const std::string& child : next) {
        WalkCSMIExpander(adapter, addresses, child, attached, expanders, expandersByParent, index + 1);
    }
}

}  // namespace Operations
