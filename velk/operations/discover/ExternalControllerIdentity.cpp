#include "velk/operations/discover/ExternalControllerIdentity.h"

#include <cstddef>
#include <cstdint>
#include <string>

#include "velk/commands/VPDPage83.h"
#include "velk/core/AttributePublisher.h"
#include "velk/core/Conversions.h"
#include "velk/core/Device.h"
#include "velk/core/HexText.h"
#include "velk/core/Pair.h"
#include "velk/schema/ExternalControllerAttributes.h"
#include "velk/schema/SchemaAttributes.h"

namespace Operations {

namespace {

struct TextField {
    std::size_t offset;
    std::size_t width;
};

constexpr TextField kVendor{12, 8};
constexpr TextField kProduct{20, 16};
constexpr TextField kFirmware{92, 8};
constexpr TextField kPort{112, 2};
constexpr std::size_t kWwid = 142;
constexpr std::size_t kWwidSize = 8;
constexpr std::size_t kPathMask = 1736;
constexpr std::size_t kActivePath = 1738;
constexpr std::size_t kPathConnectors = 1739;
constexpr std::size_t kConnectorSize = 2;
// Paths are numbered 0 to 7, one bit each of the path mask.
constexpr uint8_t kPaths = 8;

constexpr uint8_t kDesignatorNaa = 3;
constexpr uint8_t kDesignatorVendorSpecific = 0;
constexpr uint8_t kEnclosureNaaLength = 8;
constexpr std::size_t kManagementAddress = 16;
constexpr std::size_t kManagementAddressSize = 4;

void Publish(Core::Device& device, const char* name, const std::string& text)
{
    Core::AttributePublisher::Publish(device, Common::pair<std::string, Core::AttributeValue>(name, text), false);
}

// Read from a buffer the caller holds at its full identify size.
std::string Text(const Common::copy_ptr<unsigned char>& identify, TextField field)
{
    return Common::FieldToString(reinterpret_cast<const char*>(identify.bytes()) + field.offset, field.width);
}

std::string PortText(const Common::copy_ptr<unsigned char>& identify)
{
    const std::string port = Text(identify, kPort);
    if (port == "  ") {
        return {};
    }
    return port == "??" ? std::string(ATTR_VALUE_CONTROLLER_PORT_UNKNOWN) : port;
}

// The connector of the active path; empty when the path is not present or
// its number names no path.
std::string ActivePortText(const Common::copy_ptr<unsigned char>& identify)
{
    const uint8_t active = identify.bytes()[kActivePath];
    if (active >= kPaths || ((identify.bytes()[kPathMask] >> active) & 1u) == 0) {
        return {};
    }
    return std::string(reinterpret_cast<const char*>(identify.bytes()) + kPathConnectors + kConnectorSize * active,
                       kConnectorSize);
}

std::string DottedDecimal(const std::string& bytes, std::size_t offset, std::size_t count)
{
    std::string text;
    for (std::size_t i = 0; i < count; ++i) {
        text += (i == 0 ? "" : ".") + std::to_string(static_cast<uint8_t>(bytes[offset + i]));
    }
    return text;
}

std::string HexText(const std::string& bytes)
{
    std::string text;
    for (const char byte : bytes) {
        text += Common::ByteToHexString(static_cast<uint8_t>(byte));
    }
    return text;
}

}  // namespace

void PublishExternalControllerIdentify(Core::Device& external, const Common::copy_ptr<unsigned char>& identify)
{
    Publish(external, ATTR_NAME_VENDOR_ID, Text(identify, kVendor));
    Publish(external, ATTR_NAME_PRODUCT_ID, Text(identify, kProduct));
    Publish(external, ATTR_NAME_FIRMWARE_REVISION, Text(identify, kFirmware));
    Publish(external, ATTR_NAME_CONTROLLER_PORT, PortText(identify));
    Publish(external, ATTR_NAME_WWID, Common::BytesToHexString(identify.bytes() + kWwid, kWwidSize, ""));
    Publish(external, ATTR_NAME_ACTIVE_PORT, ActivePortText(identify));
}

void PublishExternalControllerAddresses(Core::Device& external, SCSIDevice& scsi)
{
    VPDPage83 page;
    if (!page.Execute(scsi)) {
        return;
    }
    // The first 8-byte NAA designator names the controller itself; a later
    // one names its enclosure.
    bool ownNameToCome = true;
    for (const VPDPage83::Designator& designator : page) {
        if (designator.designatorType == kDesignatorNaa && designator.designatorLength == kEnclosureNaaLength) {
            if (ownNameToCome) {
                ownNameToCome = false;
            } else {
                Publish(external, ATTR_NAME_ENCLOSURE_ADDRESS, HexText(designator.identifier));
            }
        } else if (designator.designatorType == kDesignatorVendorSpecific &&
                   designator.identifier.size() >= kManagementAddress + kManagementAddressSize) {
            Publish(external, ATTR_NAME_TBM_ADDRESS,
                    DottedDecimal(designator.identifier, kManagementAddress, kManagementAddressSize));
        }
    }
}

}  // namespace Operations
