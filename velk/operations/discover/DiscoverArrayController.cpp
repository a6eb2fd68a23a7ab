/*
 * Walks the RAID adapters in location order and builds a controller device for each one whose name
 * code is known and allowed. An adapter that reports OK is identified with IDENTIFY CONTROLLER,
 * plus sense feature pages when the reply offers them. An adapter with any other status, or one
 * whose identify fails, becomes a failed controller that carries its status. Both kinds then get
 * the same initial attributes from the parsed address fields and location, then a marketing name
 * and, for an identified controller only, the firmware versions, and each is published under the
 * root.
 */
#include "velk/operations/discover/DiscoverArrayController.h"

#include "velk/commands/ControllerCommandTemplates.h"
#include "velk/commands/ControllerCommandTraits.h"
#include "velk/commands/NamedControllerCommands.h"
#include "velk/commands/ReplyFields.h"
#include "velk/core/Conversions.h"
#include "velk/core/List.h"
#include "velk/operations/discover/AdapterAddressFields.h"
#include "velk/operations/discover/ControllerAdapterRules.h"
#include "velk/operations/identity/ControllerDiscoveryMask.h"
#include "velk/operations/identity/ControllerFirmwareFamily.h"
#include "velk/operations/identity/ControllerModelName.h"
#include "velk/operations/identity/ControllerNameLookup.h"
#include "velk/schema/ArrayController.h"
#include "velk/schema/FailedArrayController.h"
#include "velk/schema/ModRoot.h"
#include "velk/schema/SchemaAttributes.h"
#include "velk/system/ConcreteBMICDevice.h"
#include "velk/system/DeviceAddress.h"
#include "velk/system/StorageAdapterIterator.h"

namespace Operations {

namespace {

using namespace Core::SysMod;

// These limits open the adapter before IDENTIFY, and they stay in force when the reply reports
// zero.
constexpr uint16_t kDefaultMaxLogicalDrives = 32;
constexpr uint16_t kDefaultMaxPhysicalDrives = 128;

// Identify reply bytes read here.
constexpr std::size_t kMaxLogicalDrivesField = 152;
constexpr std::size_t kMaxPhysicalDrivesField = 156;
constexpr std::size_t kExtendedFlagsWord = 184;  // bit 20: extended identify data present
constexpr std::size_t kSlotByte = 189;
constexpr std::size_t kValidLengthWord = 240;
constexpr std::size_t kExtendedFeaturesWord = 268;  // bit 31: feature pages supported

// What an identified controller reported.
struct Identification {
    uint16_t maxLogicalDrives = kDefaultMaxLogicalDrives;
    uint16_t maxPhysicalDrives = kDefaultMaxPhysicalDrives;
    std::string firmwareVersion;
    std::string pendingFirmwareVersion;
    // This stays UNKNOWN when the controller is not identified. AddLocation then publishes UNKNOWN
    // as the slot for an S location, and the location's own slot for any other type.
    std::string slot = "UNKNOWN";
};

uint32_t Word(const Schema::ArrayController::IdentifyReply& reply, std::size_t offset)
{
    // Reads 4 bytes little-endian at the offset, with the reply size passed to the helper as its
    // bound.
    return static_cast<uint32_t>(ReadLittleEndianField(reply.bytes(), reply.byte_size(), offset, 4));
}

bool FeaturePagesOffered(const Schema::ArrayController::IdentifyReply& reply)
{
    // The features word counts only when bit 20 of the flags word is set and the valid length word
    // is greater than 268; otherwise bit 31 is never examined.
    const bool extended = (Word(reply, kExtendedFlagsWord) & (1u << 20)) != 0 &&
                          Word(reply, kValidLengthWord) > kExtendedFeaturesWord;
    return extended && (Word(reply, kExtendedFeaturesWord) & (1u << 31)) != 0;
}

// Identifies the controller and builds it; null when IDENTIFY CONTROLLER
// fails.
Common::shared_ptr<Core::Device> IdentifyController(const std::string& address, const std::string& key,
                                                    const std::string& nameCode, Identification& identification)
{
    // The adapter is opened with the default limits, since its real limits are known only from the
    // reply.
    ConcreteBMICDevice bmic(address, kDefaultMaxLogicalDrives, kDefaultMaxPhysicalDrives);
    SenseControllerCommand<IdentifyControllerTrait> identify(0, 0, 0);
    if (!identify.Send(bmic)) {
        return Common::shared_ptr<Core::Device>();
    }
    const Schema::ArrayController::IdentifyReply& reply = identify.GetBuffer();
    const bool pagesOffered = FeaturePagesOffered(reply);
    // The pages stay a zero-filled 512-byte record when pages are not offered or the sense command
    // fails; pagesOffered goes to SetRaidSupportFlags along with it.
    Schema::ArrayController::FeaturePagesReply pages{ControllerRecord<512>{}};
    if (pagesOffered) {
        GetSenseFeaturePages sense(GetSenseFeaturePages::kAllPages, 0, 0);
        if (sense.Send(bmic)) {
            pages = sense.GetBuffer();
        }
    }
    const uint8_t* bytes = reply.bytes();
    const std::size_t size = reply.byte_size();
    // A zero limit keeps the default: a reply giving 0 maximum logical drives leaves the limit at
    // 32.
    if (const auto limit = static_cast<uint16_t>(ReadLittleEndianField(bytes, size, kMaxLogicalDrivesField, 2))) {
        identification.maxLogicalDrives = limit;
    }
    if (const auto limit = static_cast<uint16_t>(ReadLittleEndianField(bytes, size, kMaxPhysicalDrivesField, 2))) {
        identification.maxPhysicalDrives = limit;
    }
    // The running version follows the family rules, while the pending version is the plain text at
    // identify bytes 9 to 12, which is empty when nothing is pending.
    identification.firmwareVersion = FormatControllerFirmwareVersion(nameCode, bytes, size);
    identification.pendingFirmwareVersion = IdentifyText(bytes, size, 9);
    // Byte 189 as text; a byte of 255 gives "255", which AddLocation treats as no slot from
    // identify.
    identification.slot =
        Common::ByteToString(static_cast<unsigned char>(ReadLittleEndianField(bytes, size, kSlotByte, 1)));

    // The controller is built with the limits the reply reported, not the defaults used to send
    // IDENTIFY.
    auto* controller = new Schema::ArrayController(address, identification.maxLogicalDrives,
                                                   identification.maxPhysicalDrives, key);
    Common::shared_ptr<Core::Device> device(controller);
    Schema::ArrayController::SetRaidSupportFlags(*controller, reply, pages, pagesOffered);
    return device;
}

void AddLocation(InitialAttributes& attributes, const ControllerLocation& location, const std::string& controllerSlot)
{
    // The location's slot is used unless it is UNKNOWN, in which case the identify slot takes its
    // place.
    const std::string slot = location.slot == "UNKNOWN" ? controllerSlot : location.slot;
    // For an S location the identify slot wins unless it is 255. With a location slot of 3, an
    // identify slot of 255 publishes 3 and an identify slot of 5 publishes 5.
    attributes.emplace_back(ATTR_NAME_SLOT, location.type == "S" && controllerSlot != "255" ? controllerSlot : slot);
    // A C location adds six parts, each UNKNOWN published as -1, and its cell slot becomes a
    // second slot attribute.
    if (location.type == "C") {
        const std::pair<const char*, const std::string*> parts[] = {
            {ATTR_NAME_CABINET, &location.cabinet},      {ATTR_NAME_CELL, &location.cell},
            {ATTR_NAME_IO_CABINET, &location.ioCabinet}, {ATTR_NAME_IO_BAY, &location.ioBay},
            {ATTR_NAME_IO_CHASSIS, &location.ioChassis}, {ATTR_NAME_SLOT, &location.cellSlot}};
        for (const auto& [name, part] : parts) {
            attributes.emplace_back(name, *part == "UNKNOWN" ? "-1" : *part);
        }
    } else if (location.type == "M") {
        // An M location publishes the slot a second time, and its UNKNOWN parts are passed on
        // unchanged.
        attributes.emplace_back(ATTR_NAME_SLOT, slot);
        attributes.emplace_back(ATTR_NAME_CABINET, location.cabinet);
        attributes.emplace_back(ATTR_NAME_BLADE, location.blade);
        attributes.emplace_back(ATTR_NAME_ROOT_PORT, location.rootPort);
        attributes.emplace_back(ATTR_NAME_MEZZ_INFO, location.mezzanineInfo);
    }
}

// The initial attributes up to the name code, in publication order.
InitialAttributes ControllerAttributes(const DeviceAddress& fields, const ControllerLocation& location,
                                       const std::string& nameCode, const std::string& controllerSlot)
{
    // Mode text that begins with YES means the driver supports the feature; only the exact text
    // YES:ENABLED means the driver enables it.
    const std::string& mode = fields[FieldControllerMode];
    InitialAttributes attributes = {
        {ATTR_NAME_DRIVER_VERSION, fields[FieldDriverVersion]},
        {ATTR_NAME_DRIVER_NAME, fields[FieldDriverName]},
        {ATTR_NAME_DRIVER_SUPPORTS_ZOLMAR, mode.compare(0, 3, "YES") == 0 ? ATTR_VALUE_DRIVER_SUPPORTS_ZOLMAR_TRUE
                                                                           : ATTR_VALUE_DRIVER_SUPPORTS_ZOLMAR_FALSE},
        {ATTR_NAME_DRIVER_ENABLES_ZOLMAR,
         mode == "YES:ENABLED" ? ATTR_VALUE_DRIVER_ENABLES_ZOLMAR_TRUE : ATTR_VALUE_DRIVER_ENABLES_ZOLMAR_FALSE},
        {ATTR_NAME_BUS_TYPE, ATTR_VALUE_BUS_TYPE_PCI},
    };
    // The blade slot is published only when the location gives one.
    if (location.bladeSlot != "NA") {
        attributes.emplace_back(ATTR_NAME_BLADE_SLOT, location.bladeSlot);
    }
    AddPciLocation(attributes, SplitPciLocation(fields[FieldPciLocation]));
    AddLocation(attributes, location, controllerSlot);
    attributes.emplace_back(ATTR_NAME_SUBSYSTEM_ID, Common::NumberToString<unsigned int>(
                                                        ReadAdapterHexField(fields[FieldPciSubsystemIds])));
    attributes.emplace_back(ATTR_NAME_SUBSYSTEM_ID_HEX, fields[FieldPciSubsystemIds]);
    attributes.emplace_back(ATTR_NAME_DEVICE_ID,
                            Common::NumberToString<unsigned int>(ReadAdapterHexField(fields[FieldPciIds])));
    attributes.emplace_back(ATTR_NAME_DEVICE_ID_HEX, fields[FieldPciIds]);
    // Controllers of this firmware family get one more slot attribute, 0b, after the location's
    // slot attributes.
    if (GetControllerFirmwareFamily(nameCode) == ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_PELVANE) {
        attributes.emplace_back(ATTR_NAME_SLOT, "0b");
    }
    // The name code comes last in this list; MarketingName reads the model from the published
    // device, so this list must be published before it is called.
    attributes.emplace_back(ATTR_NAME_CONTROLLER_NAME, nameCode);
    return attributes;
}

// The model name of the controller whose name code is published; the
// adapter's description stands in for a missing or default one.
std::string MarketingName(const Common::shared_ptr<Core::Device>& child, const std::string& description)
{
    const std::string model = GetControllerModelName(child);
    // The description is used when the model is empty or Korvex and the description is not empty;
    // otherwise the model is kept, even when it is empty.
    return (model.empty() || model == "Korvex") && !description.empty() ? description : model;
}

}  // namespace

DiscoverArrayController::DiscoverArrayController() = default;

DiscoverArrayController::~DiscoverArrayController() = default;

void DiscoverArrayController::DiscoverController(Schema::ModRoot& root, const std::string& address)
{
    DeviceAddress fields;
    ParseDeviceAddress(address, fields);
    // This is a copy, because a failed identify overwrites it.
    std::string status = fields[FieldStatus];
    const uint32_t deviceId = ReadAdapterHexField(fields[FieldPciIds]);
    const uint32_t subsystemId = ReadAdapterHexField(fields[FieldPciSubsystemIds]);
    const ControllerLocation location = ParseControllerLocation(fields[FieldLocation]);
    // The key is built from the raw location field, not from the parsed parts.
    const std::string key = MakeControllerKey(fields[FieldLocation], fields[FieldPciLocation], fields[FieldBaseId]);
    const std::string nameCode = LookupControllerName(Common::NumberToString<unsigned int>(subsystemId),
                                                      Common::NumberToString<unsigned int>(deviceId));
    // An adapter with no known name code, or whose discovery is not allowed, is skipped and
    // nothing is published for it.
    if (nameCode.empty() || !IsControllerDiscoveryAllowed(nameCode)) {
        return;
    }
    Identification identification;
    Common::shared_ptr<Core::Device> child;
    // Only an adapter that reports OK is identified; any other status leads straight to a failed
    // controller.
    if (status == "OK") {
        child = IdentifyController(address, key, nameCode, identification);
        if (!child) {
            // FailedControllerStatus reads this text when it builds the failed controller's
            // status.
            status = "FAILED_COMMUNICATION";
        }
    }
    const bool identified = static_cast<bool>(child);
    if (!identified) {
        child = Common::shared_ptr<Core::Device>(new Schema::FailedArrayController(key));
        // A failed controller's status attributes are published before the shared attributes.
        PublishInitialAttributes(*child, FailedControllerStatus(status));
    }
    // A failed controller keeps the default identification, so its identify slot is UNKNOWN.
    PublishInitialAttributes(*child, ControllerAttributes(fields, location, nameCode, identification.slot));
    InitialAttributes rest = {{ATTR_NAME_MARKETING_NAME, MarketingName(child, fields[FieldDescription])}};
    // Firmware versions come only from identify, so a failed controller gets neither attribute.
    if (identified) {
        rest.emplace_back(ATTR_NAME_FIRMWARE_VERSION, identification.firmwareVersion);
        rest.emplace_back(ATTR_NAME_FIRMWARE_VERSION_PENDING, identification.pendingFirmwareVersion);
    }
    PublishInitialAttributes(*child, rest);
    PublishChild(root, child);
}

Core::OperationReturn DiscoverArrayController::visit(Schema::ModRoot& root)
{
    Core::OperationReturn result(ATTR_VALUE_STATUS_SUCCESS);
    StorageAdapterIterator adapters;
    // Copied, so that sorting does not touch the iterator's own list.
    Common::list<std::string> addresses = adapters.raidControllers;
    // The sort sets the publication order. The compare is byte-wise on location text, so S:10
    // comes before S:2.
    addresses.sort(addresses.begin(), addresses.end(), &CompareAdapterLocation);
    for (const std::string& address : addresses) {
        DiscoverController(root, address);
    }
    return result;
}

std::string DiscoverArrayController::GetName() const
{
    return OPERATION_DISCOVER_ARRAY_CONTROLLERS;
}

}  // namespace Operations
