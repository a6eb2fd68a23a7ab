/*
 * Publishes SAS expanders under an array controller or under one of its box enclosures. Both
 * visits funnel into PublishExpanders, which walks the expander addresses of the controller's
 * adapter domain. For each one it reads IDENTIFY PHYSICAL DRIVE through the BMIC side of the
 * controller. It keeps those that belong to the parent, judged either by the enclosure's
 * bus-parameter list or by the box index in the identify data. The filter limits the operation to
 * those two device types, and the helpers turn the identify buffer into placement and active-path
 * attribute texts.
 */
#include "velk/operations/discover/DiscoverExpander.h"

#include "velk/operations/discover/AdapterDomainWalk.h"
#include "velk/operations/discover/IdentifyPhysicalDriveFields.h"

#include <algorithm>
#include <utility>

#include "velk/commands/ControllerCommandTemplates.h"
#include "velk/commands/ControllerCommandTraits.h"
#include "velk/core/Conversions.h"
#include "velk/core/Device.h"
#include "velk/core/DeviceFinder.h"
#include "velk/core/HexText.h"
#include "velk/operations/controller/ReplyFields.h"
#include "velk/operations/discover/ConnectorNames.h"
#include "velk/schema/Expander.h"
#include "velk/schema/PhysicalDrive.h"
#include "velk/schema/SchemaAttributes.h"
#include "velk/schema/StorageEnclosure.h"
#include "velk/system/DeviceAddress.h"
#include "velk/system/PhysicalDeviceAddressMap.h"

namespace Operations {

namespace {

using namespace IdentifyPhysicalDriveFields;

using Identify = Common::copy_ptr<unsigned char>;
using Texts = std::vector<std::pair<const char*, std::string>>;


// SENSE BUS PARAMETERS.
constexpr std::size_t kListedCount = 267;
// Offsets of the one-byte listed-device count and of the array of 16-bit device numbers, each
// entry two bytes wide.
constexpr std::size_t kListedNumbers = 373;

// The box number of the controller itself.
constexpr uint8_t kControllerBox = 255;
// Box value meaning no box; like kControllerBox it yields an empty box text.
constexpr uint8_t kNoBox = 0;

// The devices the box's bus parameters list; none when the read fails.
std::vector<uint16_t> ListedDevices(BMICDevice& bmic, uint8_t box)
{
    SenseControllerCommand<SenseBusParametersTrait> bus(box);
    std::vector<uint16_t> listed;
    if (!bus.Send(bmic)) {
        return listed;
    }
    // The count is a single byte, so at most 255 numbers are read; with a count of 2 the shorts at
    // offsets 373 and 375 are taken.
    const uint8_t count = ReplyByte(bus.GetBuffer(), kListedCount);
    for (std::size_t j = 0; j < count; ++j) {
        listed.push_back(ReplyShort(bus.GetBuffer(), kListedNumbers + 2 * j));
    }
    return listed;
}

// The port, box, identity and WWID texts of an expander, in order.
Texts PlacementTexts(const Core::Device& controller, const Identify& identify)
{
    const uint8_t box = ReplyByte(identify, kBox);
    // An identify buffer too short to hold the WWID gives a zero width, so the hex conversion
    // below is given nothing to convert and the WWID text comes out empty.
    const std::size_t wwidWidth = identify.byte_size() >= kWwid + kWwidWidth ? kWwidWidth : 0;
    return {
        {ATTR_NAME_PORT, IdentifyPortText(identify.bytes(), identify.byte_size(),
                                          controller.IsAttributeTrue(ATTR_NAME_LONG_CONNECTOR_NAMES_SUPPORTED))},
        {ATTR_NAME_BOX, box != kNoBox && box != kControllerBox ? Common::ByteToString(box) : std::string()},
        {ATTR_NAME_VENDOR_ID, ReplyText(identify, kVendorId, kVendorIdWidth)},
        {ATTR_NAME_PRODUCT_ID, ReplyText(identify, kExpanderProductId, kProductIdWidth)},
        {ATTR_NAME_FIRMWARE_REVISION, ReplyText(identify, kFirmwareRevision, kFirmwareRevisionWidth)},
        {ATTR_NAME_WWID, Common::BytesToHexString(identify.bytes() + kWwid, wwidWidth, "")},
    };
}

// The active path's port and box on a multi-path controller, when the
// identify data marks that path present.
Texts ActivePathTexts(const Core::Device& controller, const Identify& identify)
{
    const uint8_t path = ReplyByte(identify, kActivePath);
    // Three gates, each returning no texts: the controller must report multi-path support, the
    // byte must be a valid path number, and that path's bit in the present-paths byte must be set.
    // With path 2 and present paths 0x05, (0x05 >> 2) & 1 is 1, so the path counts as present.
    if (!controller.HasAttributeValue(ATTR_NAME_MULTI_PATH_SUPPORTED, ATTR_VALUE_MULTI_PATH_SUPPORTED_TRUE) ||
        !IsPathNumber(path) || (ReplyByte(identify, kPresentPaths) >> path & 1u) == 0) {
        return {};
    }
    // Long names are looked up by path index. Short names sit in fixed-width slots, so path 2
    // reads the slot at kPathConnectors plus twice kPathConnectorWidth.
    const std::string port =
        controller.IsAttributeTrue(ATTR_NAME_LONG_CONNECTOR_NAMES_SUPPORTED)
            ? LongConnectorName(identify.bytes(), identify.byte_size(), kPathLongNames, path)
            : ShortConnectorName(identify.bytes(), identify.byte_size(),
                                 kPathConnectors + kPathConnectorWidth * path);
    return {
        {ATTR_NAME_ACTIVE_PATH_PORT, port},
        {ATTR_NAME_ACTIVE_PATH_BOX, Common::ByteToString(ReplyByte(identify, kPathBoxes + path))},
    };
}

// Allowed on array controllers and on the enclosures a controller reported
// in one of its boxes.
class DiscoverExpanderFilter : public Core::Filter {
public:
    Core::FilterReturn Apply(Common::shared_ptr<Core::Device> device) override
    {
        Core::FilterReturn result;
        // A null device yields an empty type and is refused as not applicable. An enclosure
        // without a box index is refused too, since the enclosure visit reads that index to pick
        // the box.
        const std::string type = device ? device->GetAttributeText(ATTR_NAME_TYPE) : std::string();
        const bool applies = type == ATTR_VALUE_TYPE_ARRAY_CONTROLLER ||
                             (type == ATTR_VALUE_TYPE_STORAGE_ENCLOSURE && device->HasAttribute(ATTR_NAME_BOX_INDEX));
        if (!applies) {
            result.SetUnavailableReason(ATTR_VALUE_UNAVAILABLE_REASON_NOT_APPLICABLE);
        }
        return result;
    }
};

}  // namespace

DiscoverExpander::DiscoverExpander() = default;

DiscoverExpander::~DiscoverExpander() = default;

std::string DiscoverExpander::GetName() const
{
    return OPERATION_DISCOVER_EXPANDERS;
}

Common::shared_ptr<Core::Filter> DiscoverExpander::pFilterImpl() const
{
    return Common::shared_ptr<Core::Filter>(new DiscoverExpanderFilter());
}

Core::OperationReturn DiscoverExpander::visit(Schema::ArrayController& controller)
{
    // Here the controller serves as parent, BMIC device and SCSI device. With no listed devices,
    // only expanders whose identify box index equals kControllerBox are kept.
    return PublishExpanders(controller, controller, controller, kControllerBox, {});
}

Core::OperationReturn DiscoverExpander::visit(Schema::StorageEnclosure& enclosure)
{
    const Common::shared_ptr<Core::Device> parent = enclosure.GetParent();
    const Common::shared_ptr<Core::Device> controller =
        parent ? Core::FindEnclosingArrayController(parent) : Common::shared_ptr<Core::Device>();
    // The enclosing controller must be both a BMIC and a SCSI device: commands go through the
    // first and the domain walk through the second. If either cast fails, or no controller is
    // found, the visit fails outright.
    auto* bmic = dynamic_cast<BMICDevice*>(controller.get());
    auto* scsi = dynamic_cast<ConcreteSCSIDevice*>(controller.get());
    if (bmic == nullptr || scsi == nullptr) {
        return Core::OperationReturn(ATTR_VALUE_STATUS_FAILURE);
    }
    // The box index text is parsed to a byte. It selects the bus-parameters read and, when that
    // list comes back empty, the identify box match.
    const uint8_t box = Common::StringToUInt8(enclosure.GetAttributeText(ATTR_NAME_BOX_INDEX));
    return PublishExpanders(enclosure, *bmic, *scsi, box, ListedDevices(*bmic, box));
}

Core::OperationReturn DiscoverExpander::PublishExpanders(Core::Device& parent, BMICDevice& bmic,
                                                         const ConcreteSCSIDevice& scsi, uint8_t box,
                                                         const std::vector<uint16_t>& listed) const
{
    Core::OperationReturn result(ATTR_VALUE_STATUS_SUCCESS);
    // Without an enclosing controller nothing can be identified, so the call succeeds and
    // publishes no children.
    const Common::shared_ptr<Core::Device> controller = Core::FindEnclosingArrayController(parent.GetSharedThis());
    if (!controller) {
        return result;
    }
    Core::SysMod::PhysicalDeviceAddressMap addresses(AdapterDomainWalk(*this, scsi));
    for (auto it = addresses.begin(Core::SysMod::KindExpander); it != addresses.end(Core::SysMod::KindExpander);
         ++it) {
        // The expander is built before filtering because its device number comes from the parsed
        // address; a rejected one is never published.
        Common::shared_ptr<Core::Device> expander(new Schema::Expander(*it));
        const uint16_t number = dynamic_cast<Schema::Expander&>(*expander).GetDeviceNumber();
        if (!listed.empty() && std::find(listed.begin(), listed.end(), number) == listed.end()) {
            continue;
        }
        Identify identify;
        const Core::OperationReturn read =
            Schema::PhysicalDrive::ReadIdentifyPhysicalDrive(controller, bmic, number, identify);
        if (!read.IsSuccess()) {
            // Only the first failure is kept; later ones do not overwrite it, and the expanders
            // that do identify are still published.
            if (result.IsSuccess()) {
                result = read;
            }
            continue;
        }
        // The box check applies only when no list was given; a listed expander is accepted
        // whatever its identify box index says.
        if (listed.empty() && ReplyByte(identify, kBoxIndex) != box) {
            continue;
        }
        // Placement texts are published first, then the active-path texts, which may be an empty
        // set.
        for (const Texts& texts : {PlacementTexts(*controller, identify), ActivePathTexts(*controller, identify)}) {
            for (const auto& [name, text] : texts) {
                PublishInitialAttribute(*expander, name, Core::AttributeValue(text));
            }
        }
        PublishChild(parent, expander);
    }
    return result;
}

}  // namespace Operations
