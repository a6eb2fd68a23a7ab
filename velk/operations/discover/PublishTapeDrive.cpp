// One tape drive's attributes: its place and paths as the controller's
// identify data of the drive reports them, and its identity and recovery
// mode as the controller's special inquiry reports them.

#include "velk/core/Conversions.h"
#include "velk/core/HexText.h"
#include "velk/core/List.h"
#include "velk/core/Map.h"
#include "velk/core/Pair.h"
#include "velk/operations/controller/FlagAttribute.h"
#include "velk/operations/controller/ReplyFields.h"
#include "velk/operations/discover/ConnectorNames.h"
#include "velk/operations/discover/IdentifyPhysicalDriveFields.h"
#include "velk/operations/discover/IdentifyPlacement.h"
#include "velk/operations/discover/DiscoverTapeDrive.h"
#include "velk/schema/SchemaAttributes.h"
#include "velk/schema/TapeDrive.h"

namespace Operations {

namespace {

using namespace IdentifyPhysicalDriveFields;

using Attribute = Common::pair<std::string, Core::AttributeValue>;

// IDENTIFY PHYSICAL DRIVE: the number of paths.
constexpr uint8_t kPaths = 8;

// PASS-THROUGH SPECIAL INQUIRY.
constexpr std::size_t kPeripheralType = 14;
constexpr std::size_t kVendor = 22;
constexpr std::size_t kVendorWidth = 8;
constexpr std::size_t kProduct = 30;
constexpr std::size_t kProductWidth = 16;
constexpr std::size_t kRevision = 46;
constexpr std::size_t kRevisionWidth = 4;
constexpr std::size_t kRecoveryMarker = 58;
constexpr std::size_t kRecoveryMarkerWidth = 3;
constexpr std::size_t kSerial = 284;
constexpr std::size_t kSerialWidth = 64;
constexpr std::size_t kMakerVendor = 554;
constexpr std::size_t kMakerProduct = 562;
constexpr std::size_t kMakerRevision = 578;
constexpr char kRecoveryMarkerText[] = "DR-";
// The vendors whose drives may carry the recovery mode, as their vendor
// field reads.
constexpr const char* kRecoveryVendors[] = {"BRENLO  ", "XQ      "};
constexpr uint8_t kCdDvdDevice = 5;

// The recovery mode: supported by a drive of one of the vendors that
// carries the marker, and on while it presents itself as a CD/DVD device.
std::string RecoveryMode(const unsigned char* inquiry, std::size_t size)
{
    const std::string vendor = ReplyFieldText(inquiry, size, kVendor, kVendorWidth);
    bool vendorHasMode = false;
    for (const char* known : kRecoveryVendors) {
        vendorHasMode = vendorHasMode || vendor == known;
    }
    if (!vendorHasMode ||
        ReplyFieldText(inquiry, size, kRecoveryMarker, kRecoveryMarkerWidth) != kRecoveryMarkerText) {
        return ATTR_VALUE_KESP_MODE_NOT_SUPPORTED;
    }
    return (ReplyField(inquiry, size, kPeripheralType, 1) & 0x1F) == kCdDvdDevice
               ? ATTR_VALUE_KESP_MODE_SUPPORTED_ENABLED
               : ATTR_VALUE_KESP_MODE_SUPPORTED_DISABLED;
}

}  // namespace

void DiscoverTapeDrive::PublishPlacement(Schema::TapeDrive& tape, const unsigned char* identify, std::size_t size,
                                         const Core::Device& controller)
{
    const bool longNames = IsFlagTrue(controller, ATTR_NAME_LONG_CONNECTOR_NAMES_SUPPORTED);
    PublishInitialAttribute(tape, ATTR_NAME_PORT, IdentifyPortText(identify, size, longNames));
    PublishInitialAttribute(
        tape, ATTR_NAME_BOX, PlaceText(static_cast<uint8_t>(ReplyField(identify, size, kBox, 1)), ATTR_VALUE_BOX_UNKNOWN));
    PublishInitialAttribute(
        tape, ATTR_NAME_BAY, PlaceText(static_cast<uint8_t>(ReplyField(identify, size, kBay, 1)), ATTR_VALUE_BAY_UNKNOWN));

    const auto present = static_cast<uint8_t>(ReplyField(identify, size, kPresentPaths, 1));
    const auto failed = static_cast<uint8_t>(ReplyField(identify, size, kFailedPaths, 1));
    if (controller.HasAttributeValue(ATTR_NAME_MULTI_PATH_SUPPORTED, ATTR_VALUE_MULTI_PATH_SUPPORTED_TRUE)) {
        Common::list<Core::AttributeValue> paths;
        for (uint8_t path = 0; path < kPaths; ++path) {
            if (Bit(present | failed, path)) {
                paths.push_back(PathRecord(identify, size, path,
                                             ShortConnectorName(identify, size, kPathConnectors + kPathConnectorWidth * path)));
            }
        }
        // A list of fewer than two paths reads empty and is left out.
        PublishInitialAttribute(tape, ATTR_NAME_MULTI_DOMAIN_PATHS, Core::AttributeValue(paths));
    }
    if (size >= kWwid + kWwidWidth) {
        PublishInitialAttribute(tape, ATTR_NAME_WWID, Common::BytesToHexString(identify + kWwid, kWwidWidth, ""));
    }
    if (present != 0 || failed != 0) {
        tape.AddAttribute(Attribute(ATTR_NAME_MULTI_DOMAIN_STATUS,
                                    Core::AttributeValue(failed != 0 ? ATTR_VALUE_MULTI_DOMAIN_STATUS_PATH_FAILURE
                                                                     : ATTR_VALUE_MULTI_DOMAIN_STATUS_OK)));
    }
}

void DiscoverTapeDrive::PublishIdentity(Schema::TapeDrive& tape, const unsigned char* inquiry, std::size_t size)
{
    const std::pair<const char*, std::pair<std::size_t, std::size_t>> texts[] = {
        {ATTR_NAME_PRODUCT_ID, {kProduct, kProductWidth}},
        {ATTR_NAME_VENDOR_ID, {kVendor, kVendorWidth}},
        {ATTR_NAME_REVISION_LEVEL, {kRevision, kRevisionWidth}},
        {ATTR_NAME_BRENLO_PRODUCT_ID, {kMakerProduct, kProductWidth}},
        {ATTR_NAME_BRENLO_VENDOR_ID, {kMakerVendor, kVendorWidth}},
        {ATTR_NAME_BRENLO_REVISION_LEVEL, {kMakerRevision, kRevisionWidth}},
        {ATTR_NAME_SERIAL_NUMBER, {kSerial, kSerialWidth}},
    };
    for (const auto& [name, field] : texts) {
        PublishInitialAttribute(tape, name, ReplyFieldText(inquiry, size, field.first, field.second));
    }
    const std::string mode = RecoveryMode(inquiry, size);
    PublishInitialAttribute(tape, ATTR_NAME_KESP_MODE, mode);
    PublishInitialAttribute(tape, ATTR_NAME_STATUS,
                            tape.HasAttributeValue(ATTR_NAME_KESP_MODE, ATTR_VALUE_KESP_MODE_SUPPORTED_ENABLED)
                                ? ATTR_VALUE_STATUS_OK_KESP_MODE
                                : ATTR_VALUE_STATUS_OK);
}

}  // namespace Operations
