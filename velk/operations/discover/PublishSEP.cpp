// One enclosure processor behind an array controller: its identify data
// read into its identity, place and active path, its component versions and
// display name, and its publication.

#include "velk/core/Conversions.h"
#include "velk/core/Device.h"
#include "velk/core/HexText.h"
#include "velk/core/Map.h"
#include "velk/core/Pair.h"
#include "velk/operations/FindArrayControllerBelow.h"
#include "velk/operations/controller/ReplyFields.h"
#include "velk/operations/discover/ConnectorNames.h"
#include "velk/operations/discover/IdentifyPhysicalDriveFields.h"
#include "velk/operations/discover/DiscoverSEP.h"
#include "velk/operations/identity/SEPNameRows.h"
#include "velk/schema/PhysicalDrive.h"
#include "velk/schema/SEP.h"
#include "velk/schema/SchemaAttributes.h"

namespace Operations {

namespace {

using namespace IdentifyPhysicalDriveFields;


bool IsBoxNumber(uint8_t box)
{
    return box >= 1 && box <= 254;
}

// The active path's port and box: when the array controller at or below
// `controller` reports multiple paths and the identify data marks the active
// path present. False otherwise.
bool ActivePath(const Common::shared_ptr<Core::Device>& controller, const unsigned char* reply, std::size_t size,
                std::string& port, std::string& box)
{
    const Common::shared_ptr<Core::Device> arrayController = FindArrayControllerBelow(controller);
    if (!arrayController || !arrayController->IsAttributeTrue(ATTR_NAME_MULTI_PATH_SUPPORTED)) {
        return false;
    }
    const auto path = static_cast<uint8_t>(ReplyField(reply, size, kActivePath, 1));
    if (!IsPathNumber(path) || !Bit(ReplyField(reply, size, kPresentPaths, 1), path)) {
        return false;
    }
    port = arrayController->IsAttributeTrue(ATTR_NAME_LONG_CONNECTOR_NAMES_SUPPORTED)
               ? ReplyFieldText(reply, size, kPathLongNames + kLongNameWidth * path, kLongNameWidth)
               : ShortConnectorName(reply, size, kPathConnectors + kPathConnectorWidth * path);
    box = Common::NumberToString<unsigned int>(ReplyField(reply, size, kPathBoxes + path, 1));
    return true;
}

}  // namespace

Core::OperationReturn DiscoverSEP::PublishSEP(Core::Device& parent, Common::shared_ptr<Core::Device> controller,
                                              BMICDevice& bmic, Common::shared_ptr<Schema::SEP> sep, uint8_t boxIndex,
                                              bool checkBox)
{
    Common::copy_ptr<unsigned char> identify;
    const Core::OperationReturn result =
        Schema::PhysicalDrive::ReadIdentifyPhysicalDrive(controller, bmic, sep->GetDeviceNumber(), identify);
    if (!result.IsSuccess()) {
        return result;
    }
    const unsigned char* reply = identify.bytes();
    const std::size_t size = identify.byte_size();
    if (checkBox && ReplyField(reply, size, kBoxIndex, 1) != boxIndex) {
        return result;
    }

    const bool longNames = controller && controller->IsAttributeTrue(ATTR_NAME_LONG_CONNECTOR_NAMES_SUPPORTED);
    PublishInitialAttribute(*sep, ATTR_NAME_PORT, IdentifyPortText(reply, size, longNames));
    const auto box = static_cast<uint8_t>(ReplyField(reply, size, kBox, 1));
    if (IsBoxNumber(box)) {
        PublishInitialAttribute(*sep, ATTR_NAME_BOX, Common::NumberToString<unsigned int>(box));
    }
    PublishInitialAttribute(*sep, ATTR_NAME_VENDOR_ID, ReplyFieldText(reply, size, kVendorId, kVendorIdWidth));
    PublishInitialAttribute(*sep, ATTR_NAME_PRODUCT_ID, ReplyFieldText(reply, size, kProductId, kProductIdWidth));
    PublishInitialAttribute(*sep, ATTR_NAME_FIRMWARE_REVISION,
                            ReplyFieldText(reply, size, kFirmwareRevision, kFirmwareRevisionWidth));
    if (size >= kWwid + kWwidWidth) {
        PublishInitialAttribute(*sep, ATTR_NAME_WWID, Common::BytesToHexString(reply + kWwid, kWwidWidth, ""));
    }
    std::string pathPort;
    std::string pathBox;
    if (controller && ActivePath(controller, reply, size, pathPort, pathBox)) {
        PublishInitialAttribute(*sep, ATTR_NAME_ACTIVE_PATH_PORT, pathPort);
        PublishInitialAttribute(*sep, ATTR_NAME_ACTIVE_PATH_BOX, pathBox);
    }

    PublishSEPComponentVersions(sep);
    PublishSEPMarketingName(*sep);
    PublishChild(parent, sep);
    return result;
}

void DiscoverSEP::PublishSEPMarketingName(Schema::SEP& sep)
{
    // Filled on first use and kept for the life of the process.
    static const Common::map<std::string, std::string> names = [] {
        Common::map<std::string, std::string> table;
        for (const EnclosureNameRow& row : SEPNameRows) {
            table.insert(Common::pair<std::string, std::string>(row.productId, row.displayName));
        }
        return table;
    }();
    std::string name = DefaultSEPName;
    if (sep.HasAttribute(ATTR_NAME_PRODUCT_ID)) {
        const auto found = names.find(sep.GetAttributeText(ATTR_NAME_PRODUCT_ID));
        if (found != names.end()) {
            name = found->second;
        }
    }
    PublishInitialAttribute(sep, ATTR_NAME_MARKETING_NAME, name);
}

}  // namespace Operations
