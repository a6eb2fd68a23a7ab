/*
 * Fills in an external controller's attributes from two sources: fixed fields of its
 * identify-physical-drive reply and the designators of its device identification page. Every value
 * goes through the local Publish, which hands a text attribute to the attribute publisher. The
 * port texts come from the shared connector-name readers, and the blank and unknown connector
 * values are mapped here.
 */
#include "velk/operations/discover/ExternalControllerIdentity.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "velk/commands/VPDPage83.h"
#include "velk/core/AttributePublisher.h"
#include "velk/core/Device.h"
#include "velk/core/HexText.h"
#include "velk/core/Pair.h"
#include "velk/operations/controller/ReplyFields.h"
#include "velk/operations/discover/ConnectorNames.h"
#include "velk/operations/discover/IdentifyPhysicalDriveFields.h"
#include "velk/schema/ExternalControllerAttributes.h"
#include "velk/schema/SchemaAttributes.h"

namespace Operations {

namespace {

using namespace IdentifyPhysicalDriveFields;

constexpr uint8_t kDesignatorNaa = 3;
constexpr uint8_t kDesignatorVendorSpecific = 0;
constexpr uint8_t kEnclosureNaaLength = 8;
constexpr std::size_t kManagementAddress = 16;
constexpr std::size_t kManagementAddressSize = 4;

using Identify = Common::copy_ptr<unsigned char>;

void Publish(Core::Device& device, const char* name, const std::string& text)
{
    Core::AttributePublisher::Publish(device, Common::pair<std::string, Core::AttributeValue>(name, text), false);
}

std::string PortText(const Identify& identify)
{
    const std::string port = ShortConnectorName(identify.bytes(), identify.byte_size(), kConnector);
    if (port == "  ") {
        return {};
    }
    return port == "??" ? std::string(ATTR_VALUE_CONTROLLER_PORT_UNKNOWN) : port;
}

// The connector of the active path; empty when the path is not present or
// its number names no path.
std::string ActivePortText(const Identify& identify)
{
    const uint8_t path = ReplyByte(identify, kActivePath);
    // Both checks guard the offset; with path 3 present and active, the connector is read at 1739
    // + 2 x 3 = 1745.
    if (!IsPathNumber(path) || !Bit(ReplyByte(identify, kPresentPaths), path)) {
        return {};
    }
    return ShortConnectorName(identify.bytes(), identify.byte_size(), kPathConnectors + kPathConnectorWidth * path);
}

std::string DottedDecimal(std::string_view bytes, std::size_t offset, std::size_t count)
{
    std::string text;
    for (std::size_t i = 0; i < count; ++i) {
        // The cast through uint8_t makes bytes above 127 print as 128 to 255 instead of negative
        // numbers.
        text += (i == 0 ? "" : ".") + std::to_string(static_cast<uint8_t>(bytes[offset + i]));
    }
    return text;
}

}  // namespace

void PublishExternalControllerIdentify(Core::Device& external, const Identify& identify)
{
    Publish(external, ATTR_NAME_VENDOR_ID, ReplyText(identify, kVendorId, kVendorIdWidth));
    Publish(external, ATTR_NAME_PRODUCT_ID, ReplyText(identify, kProductId, kProductIdWidth));
    Publish(external, ATTR_NAME_FIRMWARE_REVISION, ReplyText(identify, kFirmwareRevision, kFirmwareRevisionWidth));
    Publish(external, ATTR_NAME_CONTROLLER_PORT, PortText(identify));
    // The WWID is the 8 bytes from offset 142, written as hex with no separator.
    Publish(external, ATTR_NAME_WWID, Common::BytesToHexString(identify.bytes() + kWwid, kWwidWidth, ""));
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
    // Only NAA designators 8 bytes long and vendor-specific designators with at least 20
    // identifier bytes are used; all others are skipped.
    for (const VPDPage83::Designator& designator : page) {
        if (designator.designatorType == kDesignatorNaa && designator.designatorLength == kEnclosureNaaLength) {
            if (ownNameToCome) {
                ownNameToCome = false;
            } else {
                // Each 8-byte NAA designator after the first publishes its identifier bytes as the
                // enclosure address in hex.
                const auto* bytes = reinterpret_cast<const uint8_t*>(designator.identifier.data());
                Publish(external, ATTR_NAME_ENCLOSURE_ADDRESS,
                        Common::BytesToHexString(bytes, designator.identifier.size(), ""));
            }
        } else if (designator.designatorType == kDesignatorVendorSpecific &&
                   designator.identifier.size() >= kManagementAddress + kManagementAddressSize) {
            // The management address is the four identifier bytes from offset 16, written in
            // dotted decimal.
            Publish(external, ATTR_NAME_TBM_ADDRESS,
                    DottedDecimal(designator.identifier, kManagementAddress, kManagementAddressSize));
        }
    }
}

}  // namespace Operations
