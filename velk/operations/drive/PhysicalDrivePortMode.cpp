// The physical-drive read's port mode: the mode the drive's connectors are
// in, whether the controller's ports they attach to are in the same mode,
// and the HBA drive types those ports give the drive.
#include <cstdint>
#include <string>

#include "velk/core/Conversions.h"
#include "velk/core/Device.h"
#include "velk/core/DeviceFinder.h"
#include "velk/operations/RegisterOperations.h"
#include "velk/operations/OperationConstants.h"
#include "velk/operations/controller/FlagAttribute.h"
#include "velk/operations/controller/ReplyFields.h"
#include "velk/operations/discover/IdentifyPhysicalDriveFields.h"
#include "velk/operations/drive/PublishValue.h"
#include "velk/operations/drive/ReadPhysicalDriveInfo.h"
#include "velk/schema/SchemaAttributes.h"

namespace Operations {

namespace {

using Attribute = Common::pair<std::string, Core::AttributeValue>;

constexpr uint8_t kNoConnector = 0xFF;

const char* const kConnectorPhyNames[IdentifyPhysicalDriveFields::kConnectorPhyCount] = {
    ATTR_NAME_DRIVE_CONNECTOR_PHY0, ATTR_NAME_DRIVE_CONNECTOR_PHY1, ATTR_NAME_DRIVE_CONNECTOR_PHY2,
    ATTR_NAME_DRIVE_CONNECTOR_PHY3};

// The first port below the controller (the controller first, then its
// subtree) with the connection number.
Common::shared_ptr<Core::Device> PortOfConnection(const Common::shared_ptr<Core::Device>& controller, uint8_t connection)
{
    Core::DeviceFinder finder(controller);
    finder.AddAttribute(Attribute(ATTR_NAME_TYPE, Core::AttributeValue(std::string(ATTR_VALUE_TYPE_PORT))));
    finder.AddAttribute(Attribute(ATTR_NAME_PORT_CONNECTION_NUMBER, Core::AttributeValue(Common::ByteToString(connection))));
    return finder.Find(2);
}

}  // namespace

void ReadPhysicalDriveInfo::PublishPortMode(DriveVisit& visit)
{
    using namespace IdentifyPhysicalDriveFields;
    if (!visit.enclosing) {
        return;
    }
    const std::string mode = GetPortModeValue(ReplyByte(visit.identify, kPortMode));
    PublishValue(visit.drive, ATTR_NAME_PORT_MODE, Core::AttributeValue(mode));

    bool match = true;
    bool hba = false;
    bool pending = false;
    unsigned connectors = 0;
    for (std::size_t i = 0; i < kConnectorPhyCount; ++i) {
        const uint8_t connection = ReplyByte(visit.identify, kConnectorPhys + i);
        PublishValue(visit.drive, kConnectorPhyNames[i], Core::AttributeValue(connection));
        if (connection == kNoConnector) {
            continue;
        }
        ++connectors;
        const Common::shared_ptr<Core::Device> port = PortOfConnection(visit.enclosing, connection);
        if (!port) {
            continue;
        }
        const std::string portMode = port->GetAttributeText(ATTR_NAME_PORT_MODE);
        match = match && portMode == mode;
        hba = hba || portMode == ATTR_VALUE_PORT_MODE_HBA;
        pending = pending || port->HasAttributeValue(ATTR_NAME_PENDING_PORT_MODE, ATTR_VALUE_PENDING_PORT_MODE_HBA);
    }
    PublishFlag(visit.drive, ATTR_NAME_DRIVE_PORTS_MATCH, match);
    if (hba || pending) {
        const char* type = hba ? ATTR_VALUE_DRIVE_TYPE_HBA_MODE : ATTR_VALUE_DRIVE_TYPE_HBA_MODE_PENDING;
        PublishValue(visit.drive, ATTR_NAME_DRIVE_TYPE, Core::AttributeValue(type));
    }
    PublishFlag(visit.drive, ATTR_NAME_DRIVE_CONNECTOR_DUAL_DOMAIN, connectors >= 2);
}

}  // namespace Operations
