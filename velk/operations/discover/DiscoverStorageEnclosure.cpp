// The storage enclosure discovery's frame and its visit on an array
// controller: one SENSE BUS PARAMETERS a box.

#include "velk/operations/discover/DiscoverStorageEnclosure.h"

#include "velk/commands/ControllerCommandTemplates.h"
#include "velk/commands/ControllerCommandTraits.h"
#include "velk/commands/SendCommandAndPublishStatus.h"
#include "velk/core/Conversions.h"
#include "velk/core/Device.h"
#include "velk/core/DeviceFinder.h"
#include "velk/core/Pair.h"
#include "velk/operations/controller/FlagAttribute.h"
#include "velk/operations/controller/ReplyFields.h"
#include "velk/operations/discover/EnclosureHealth.h"
#include "velk/operations/discover/EnclosurePaths.h"
#include "velk/operations/discover/StorageEnclosureFilter.h"
#include "velk/schema/ArrayController.h"
#include "velk/schema/SchemaAttributes.h"
#include "velk/schema/StorageEnclosure.h"

namespace Operations {

namespace {

using Attribute = Common::pair<std::string, Core::AttributeValue>;
using BusParameters = DiscoverStorageEnclosure::BusParameters;
using DeviceList = DiscoverStorageEnclosure::DeviceList;

// The box count sits at this offset of the IDENTIFY CONTROLLER reply. Only box indexes 0 to 15 are
// ever probed.
constexpr std::size_t kBoxCount = 160;  // IDENTIFY CONTROLLER
constexpr uint8_t kBoxIndexes = 16;

// SENSE BUS PARAMETERS.
constexpr std::size_t kVendor = 8;
constexpr std::size_t kVendorWidth = 8;
constexpr std::size_t kProduct = 16;
constexpr std::size_t kProductWidth = 16;
constexpr std::size_t kFirmware = 32;
constexpr std::size_t kFirmwareWidth = 4;
constexpr std::size_t kIdentityPresent = 36;
// A box counts as present when any of these three reply bytes is nonzero: the identity-present
// byte, byte 266 or byte 267.
constexpr std::size_t kBoxPresence[] = {kIdentityPresent, 266, 267};
constexpr std::size_t kBoxNumber = 105;
constexpr std::size_t kFaultFlags = 107;
constexpr std::size_t kTemperatureFlags = 108;
constexpr std::size_t kValidFlags = 109;
constexpr std::size_t kFlags = 128;
// Bit 0 of the 16-bit flags word at kFlags selects external over internal location.
constexpr unsigned kExternal = 0;
constexpr std::size_t kSerial = 268;
constexpr std::size_t kSerialWidth = 24;

bool IsBoxPresent(const BusParameters& reply)
{
    for (const std::size_t at : kBoxPresence) {
        if (ReplyByte(reply, at) != 0) {
            return true;
        }
    }
    return false;
}

// Returns a fresh list on each call, so MergeEnclosure sees the enclosures as they are currently
// published under the controller.
DeviceList EnclosuresOf(const Common::shared_ptr<Core::Device>& controller)
{
    Core::DeviceFinder finder(controller);
    finder.AddAttribute(
        Attribute(ATTR_NAME_TYPE, Core::AttributeValue(std::string(ATTR_VALUE_TYPE_STORAGE_ENCLOSURE))));
    DeviceList found;
    finder.FindAll(found, 2);
    return found;
}

void Add(Core::Device& device, const std::string& name, const Core::AttributeValue& value)
{
    device.AddAttribute(Attribute(name, value));
}

// The box's serial number trimmed, else the controller's id; then the box
// index and the second index, without separators.
std::string EnclosureKey(const std::string& serial, Core::Device& controller, uint8_t boxIndex, uint8_t secondIndex)
{
    // A blank or all-space serial falls back to the controller's unique id, so serial-less boxes
    // on one controller differ only by their two indexes.
    std::string key = Common::Trim(serial);
    if (key.empty()) {
        key = controller.GetAttributeText(ATTR_NAME_UNIQUE_ID);
    }
    return key + Common::ByteToString(boxIndex) + Common::ByteToString(secondIndex);
}

}  // namespace

DiscoverStorageEnclosure::DiscoverStorageEnclosure() = default;

DiscoverStorageEnclosure::~DiscoverStorageEnclosure() = default;

std::string DiscoverStorageEnclosure::GetName() const
{
    return OPERATION_DISCOVER_STORAGE_ENCLOSURES;
}

Common::shared_ptr<Core::Filter> DiscoverStorageEnclosure::pFilterImpl() const
{
    return Common::shared_ptr<Core::Filter>(new DiscoverStorageEnclosureFilter());
}

Core::OperationReturn DiscoverStorageEnclosure::visit(Schema::ArrayController& controller)
{
    Core::OperationReturn result(ATTR_VALUE_STATUS_SUCCESS);
    const Common::shared_ptr<Core::Device> controllerDevice = controller.GetSharedThis();
    // Every enclosure already under the controller starts out as not seen, and CreateEnclosure
    // removes the ones found again. If IDENTIFY CONTROLLER fails, the loop is skipped and every
    // existing enclosure is unpublished below.
    DeviceList notSeen = EnclosuresOf(controllerDevice);
    BMICDevice& bmic = controller;

    SenseControllerCommand<IdentifyControllerTrait> identify;
    SendCommandAndPublishStatus(identify, bmic, result);
    if (result.IsSuccess()) {
        // The reply's count caps how many present boxes are sought. With a count of 2 and boxes 0
        // and 5 present, indexes 0 to 5 are probed and the loop stops. A count of 0 reads no box.
        const uint8_t count = ReplyByte(identify.GetBuffer(), kBoxCount);
        KeyList keys;
        uint8_t found = 0;
        for (uint8_t box = 0; box < kBoxIndexes && found < count; ++box) {
            // Copies are taken because DiscoverBox takes both indexes by reference. The second
            // index is always 0 from this loop.
            uint8_t boxIndex = box;
            uint8_t secondIndex = 0;
            if (DiscoverBox(controller, bmic, boxIndex, secondIndex, keys, notSeen, controllerDevice)) {
                ++found;
            }
        }
    }
    // Runs whether or not the identify succeeded. It removes enclosures that no present box
    // matched.
    for (const Common::shared_ptr<Core::Device>& enclosure : notSeen) {
        Core::DevicePublisher::UnpublishDevice(controller, enclosure);
    }
    return result;
}

bool DiscoverStorageEnclosure::DiscoverBox(Schema::ArrayController& controller, BMICDevice& bmic, uint8_t& boxIndex,
                                           uint8_t& secondIndex, KeyList& keys, DeviceList& notSeen,
                                           Common::shared_ptr<Core::Device> controllerDevice)
{
    // The command parameter packs the second index into bits 8 to 15 and the box index into bits 0
    // to 7. For example, box 3 with second index 1 gives 0x0103.
    SenseControllerCommand<SenseBusParametersTrait> bus(static_cast<uint32_t>(secondIndex) << 8 | boxIndex);
    // A failed send is treated as an absent box, and its status is not added to the visit's
    // result.
    if (!bus.Send(bmic)) {
        return false;
    }
    const BusParameters& reply = bus.GetBuffer();
    if (!IsBoxPresent(reply)) {
        return false;
    }
    const std::string serial = ReplyText(reply, kSerial, kSerialWidth);
    const std::string key = EnclosureKey(serial, controller, boxIndex, secondIndex);
    // Health is derived before the key match, so both the merge path and the create path use the
    // same values.
    const EnclosureHealth health =
        ReadEnclosureHealth(ReplyByte(reply, kFaultFlags), ReplyByte(reply, kTemperatureFlags),
                            ReplyByte(reply, kValidFlags));
    for (const std::string& known : keys) {
        if (known == key) {
            MergeEnclosure(controllerDevice, boxIndex, secondIndex, key, health);
            return true;
        }
    }
    CreateEnclosure(controller, reply, boxIndex, secondIndex, serial, key, health, keys, notSeen);
    return true;
}

void DiscoverStorageEnclosure::CreateEnclosure(Schema::ArrayController& controller, const BusParameters& reply,
                                               uint8_t boxIndex, uint8_t secondIndex, const std::string& serial,
                                               const std::string& key, const EnclosureHealth& health, KeyList& keys,
                                               DeviceList& notSeen)
{
    // The key is recorded before anything else, so any later box with the same key is merged into
    // this enclosure.
    keys.push_back(key);
    // The enclosure's number comes from the reply's box number byte, not from the probed box
    // index.
    auto* created = new Schema::StorageEnclosure(ReplyByte(reply, kBoxNumber), serial, key);
    const Common::shared_ptr<Core::Device> device(created);
    Schema::StorageEnclosure& enclosure = *created;
    enclosure.AddBusEntry(Schema::StorageEnclosure::BusEntry(boxIndex, secondIndex));

    PublishInitialAttribute(enclosure, ATTR_NAME_LOCATION,
                            Bit(ReplyShort(reply, kFlags), kExternal) ? ATTR_VALUE_LOCATION_EXTERNAL
                                                                      : ATTR_VALUE_LOCATION_INTERNAL);
    PublishInitialAttribute(enclosure, ATTR_NAME_FAN_STATUS, health.fan);
    PublishInitialAttribute(enclosure, ATTR_NAME_POWER_SUPPLY_STATUS, health.powerSupply);
    PublishInitialAttribute(enclosure, ATTR_NAME_TEMPERATURE_STATUS, health.temperature);
    PublishInitialAttribute(enclosure, ATTR_NAME_STATUS, health.overall);
    // The multi-domain status is added only when the reply carries enclosure paths.
    if (HasEnclosurePaths(reply)) {
        Add(enclosure, ATTR_NAME_MULTI_DOMAIN_STATUS, EnclosureMultiDomainStatus(reply));
    }

    // The long-connector-names flag changes how both the port text and the path list are rendered.
    const bool longNames = IsFlagTrue(controller, ATTR_NAME_LONG_CONNECTOR_NAMES_SUPPORTED);
    PublishInitialAttribute(enclosure, ATTR_NAME_PORT, EnclosurePort(reply, longNames));
    Add(enclosure, ATTR_NAME_BOX_INDEX, Core::AttributeValue(boxIndex));
    // Vendor, product and firmware texts are added only when the identity-present byte is nonzero.
    if (ReplyByte(reply, kIdentityPresent) != 0) {
        Add(enclosure, ATTR_NAME_PRODUCT_ID, ReplyText(reply, kProduct, kProductWidth));
        Add(enclosure, ATTR_NAME_VENDOR_ID, ReplyText(reply, kVendor, kVendorWidth));
        Add(enclosure, ATTR_NAME_FIRMWARE_REVISION, ReplyText(reply, kFirmware, kFirmwareWidth));
    }
    // The path list is published only when the controller's dual-domain flag is true.
    if (IsFlagTrue(controller, ATTR_NAME_DUAL_DOMAIN_ENABLED)) {
        PublishInitialAttribute(enclosure, ATTR_NAME_MULTI_DOMAIN_PATHS, EnclosurePathList(reply, longNames));
    }
    PublishBackplanePIC(enclosure, reply);

    // Removes the first not-seen enclosure that matches this one, and the loop stops immediately
    // after the erase.
    for (auto it = notSeen.begin(); it != notSeen.end(); ++it) {
        if (enclosure.IsSameDevice(*it)) {
            notSeen.erase(it);
            break;
        }
    }
    // The display name is set before publishing, so the enclosure is published with it.
    PublishEnclosureMarketingName(device);
    Core::DevicePublisher::PublishDevice(controller, device);
}

void DiscoverStorageEnclosure::MergeEnclosure(const Common::shared_ptr<Core::Device>& controller, uint8_t boxIndex,
                                              uint8_t secondIndex, const std::string& key, EnclosureHealth health)
{
    // Searches by key among the enclosures now published under the controller. If none matches,
    // the merge does nothing, yet DiscoverBox still reports the box as found.
    Schema::StorageEnclosure* enclosure = nullptr;
    for (const Common::shared_ptr<Core::Device>& device : EnclosuresOf(controller)) {
        auto* candidate = dynamic_cast<Schema::StorageEnclosure*>(device.get());
        if (candidate != nullptr && candidate->GetKey() == key) {
            enclosure = candidate;
            break;
        }
    }
    if (enclosure == nullptr) {
        return;
    }
    enclosure->AddBusEntry(Schema::StorageEnclosure::BusEntry(boxIndex, secondIndex));

    // Each pair points into the local health copy. A fan or temperature text already on the
    // enclosure overwrites the copy; a missing one is published from this box. The copy then feeds
    // the overall status.
    for (auto [name, text] : {std::pair<const char*, std::string*>(ATTR_NAME_FAN_STATUS, &health.fan),
                              std::pair<const char*, std::string*>(ATTR_NAME_TEMPERATURE_STATUS, &health.temperature)}) {
        if (enclosure->HasAttribute(name)) {
            *text = enclosure->GetAttributeText(name);
        } else {
            Publish(*enclosure, Attribute(name, *text), false);
        }
    }
    // While the enclosure reports non-redundant power supplies, this box's text replaces it.
    // Otherwise the enclosure's text is kept and copied into health.
    if (enclosure->HasAttributeValue(ATTR_NAME_POWER_SUPPLY_STATUS, ATTR_VALUE_POWER_SUPPLY_STATUS_NOT_REDUNDANT)) {
        Publish(*enclosure, Attribute(ATTR_NAME_POWER_SUPPLY_STATUS, health.powerSupply), false);
    } else {
        health.powerSupply = enclosure->GetAttributeText(ATTR_NAME_POWER_SUPPLY_STATUS);
    }
    // The overall status is recomputed from the merged fan, temperature and power supply texts.
    Publish(*enclosure, Attribute(ATTR_NAME_STATUS, MergedOverallStatus(health)), false);
    // The box index attribute is added again, this time with this box's index.
    Add(*enclosure, ATTR_NAME_BOX_INDEX, Core::AttributeValue(boxIndex));
}

}  // namespace Operations
