// The physical-drive read's location of the drive: the port, box and bay it
// sits on, and, behind a controller with multi-path support, each of its
// paths with its state.
#include <bitset>
#include <cstdint>
#include <string>

#include "velk/core/Conversions.h"
#include "velk/core/Device.h"
#include "velk/core/List.h"
#include "velk/operations/FindArrayControllerBelow.h"
#include "velk/operations/controller/FlagAttribute.h"
#include "velk/operations/controller/ReplyFields.h"
#include "velk/operations/discover/ConnectorNames.h"
#include "velk/operations/discover/IdentifyPhysicalDriveFields.h"
#include "velk/operations/discover/IdentifyPlacement.h"
#include "velk/operations/drive/PublishValue.h"
#include "velk/operations/drive/ReadPhysicalDriveInfo.h"
#include "velk/schema/SchemaAttributes.h"

namespace Operations {

namespace {

using namespace IdentifyPhysicalDriveFields;
using Attribute = Common::pair<std::string, Core::AttributeValue>;

constexpr uint8_t kPaths = 8;
constexpr char kUnknownPort[] = "??";

const char* const kPathTextNames[] = {ATTR_NAME_MULTI_DOMAIN_PATH_0, ATTR_NAME_MULTI_DOMAIN_PATH_1,
                                      ATTR_NAME_MULTI_DOMAIN_PATH_2, ATTR_NAME_MULTI_DOMAIN_PATH_3};

bool ParentFlag(const ReadPhysicalDriveInfo::DriveVisit& visit, const char* name)
{
    return visit.parent && IsFlagTrue(*visit.parent, name);
}

// The drive's port: the box's long connector name where the controller
// names boxes so, else the active path's long name where it has long names
// (none for an active path above 7), else the 2-character connector.
std::string PortText(const ReadPhysicalDriveInfo::DriveVisit& visit)
{
    const unsigned char* reply = visit.identify.bytes();
    const std::size_t size = visit.identify.byte_size();
    if (ParentFlag(visit, ATTR_NAME_LONG_BOX_CONNECTOR_NAME_SUPPORTED)) {
        const std::string boxName = Common::Trim(ReplyText(visit.identify, kLongBoxConnector, kLongNameWidth));
        if (!boxName.empty()) {
            return boxName == kUnknownPort ? std::string(ATTR_VALUE_PORT_UNKNOWN) : boxName;
        }
        return IdentifyPortText(reply, size, false);
    }
    return IdentifyPortText(reply, size, ParentFlag(visit, ATTR_NAME_LONG_CONNECTOR_NAMES_SUPPORTED));
}

}  // namespace

void ReadPhysicalDriveInfo::PublishLocation(DriveVisit& visit)
{
    PublishValue(visit.drive, ATTR_NAME_PORT, Core::AttributeValue(PortText(visit)));
    PublishValue(visit.drive, ATTR_NAME_BOX,
            Core::AttributeValue(PlaceText(ReplyByte(visit.identify, kBox), ATTR_VALUE_BOX_UNKNOWN)));
    PublishValue(visit.drive, ATTR_NAME_BAY,
            Core::AttributeValue(PlaceText(ReplyByte(visit.identify, kBay), ATTR_VALUE_BAY_UNKNOWN)));
}

void ReadPhysicalDriveInfo::PublishMultiDomainPaths(DriveVisit& visit)
{
    const Common::shared_ptr<Core::Device> controller = FindArrayControllerBelow(visit.parent);
    if (!controller ||
        !controller->HasAttributeValue(ATTR_NAME_MULTI_PATH_SUPPORTED, ATTR_VALUE_MULTI_PATH_SUPPORTED_TRUE)) {
        return;
    }
    const unsigned char* reply = visit.identify.bytes();
    const std::size_t size = visit.identify.byte_size();
    const uint8_t present = ReplyByte(visit.identify, kPresentPaths);
    const uint8_t reported = present | ReplyByte(visit.identify, kFailedPaths);
    const uint8_t active = ReplyByte(visit.identify, kActivePath);
    const bool longNames = ParentFlag(visit, ATTR_NAME_LONG_CONNECTOR_NAMES_SUPPORTED);

    Common::list<Core::AttributeValue> paths;
    for (uint8_t path = 0; path < kPaths; ++path) {
        if (!Bit(reported, path)) {
            continue;
        }
        const std::string name = longNames ? LongConnectorName(reply, size, kPathLongNames, path)
                                           : Common::Trim(ShortConnectorName(
                                                 reply, size, kPathConnectors + kPathConnectorWidth * path));
        paths.push_back(PathRecord(reply, size, path, name));
    }
    // A list of fewer than two paths reads empty and is left out.
    PublishValue(visit.drive, ATTR_NAME_MULTI_DOMAIN_PATHS, Core::AttributeValue(paths));
    PublishValue(visit.drive, ATTR_NAME_MULTI_DOMAIN_PATH_ACTIVE_PATH, Core::AttributeValue(active));
    PublishValue(visit.drive, ATTR_NAME_MULTI_DOMAIN_PATH_TOTAL_PATHS,
            Core::AttributeValue(static_cast<uint8_t>(std::bitset<kPaths>(reported).count())));

    // The first four present paths as "connector:box:bay", the connector
    // as the reply gives it.
    const std::string bay = Common::ByteToString(ReplyByte(visit.identify, kBay));
    for (uint8_t path = 0; path < std::size(kPathTextNames); ++path) {
        if (Bit(present, path)) {
            PublishValue(visit.drive, kPathTextNames[path],
                    Core::AttributeValue(ShortConnectorName(reply, size, kPathConnectors + kPathConnectorWidth * path) +
                                         ":" + Common::ByteToString(ReplyByte(visit.identify, kPathBoxes + path)) +
                                         ":" + bay));
        }
    }
}

void ReadPhysicalDriveInfo::PublishMultiDomainStatus(DriveVisit& visit)
{
    if (ReplyByte(visit.identify, kPresentPaths) == 0) {
        return;
    }
    const bool failed = ReplyByte(visit.identify, kFailedPaths) != 0;
    visit.drive.AddAttribute(Attribute(ATTR_NAME_MULTI_DOMAIN_STATUS,
                                       Core::AttributeValue(failed ? ATTR_VALUE_MULTI_DOMAIN_STATUS_PATH_FAILURE
                                                                   : ATTR_VALUE_MULTI_DOMAIN_STATUS_OK)));
}

}  // namespace Operations
