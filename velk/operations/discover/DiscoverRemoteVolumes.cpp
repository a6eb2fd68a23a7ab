/*
 * Publishes a RemoteVolume child under an array controller for each external device address in a
 * LogicalDeviceAddressMap built from the controller and its logical devices. Each volume's
 * attributes are taken from its parsed address.
 */
#include "velk/operations/discover/DiscoverRemoteVolumes.h"

#include <cstdint>

#include "velk/operations/discover/ControllerLogicalDevices.h"
#include "velk/schema/ArrayController.h"
#include "velk/schema/RemoteVolume.h"
#include "velk/schema/SchemaAttributes.h"
#include "velk/system/DeviceAddress.h"
#include "velk/system/LogicalDeviceAddressMap.h"

namespace Operations {

DiscoverRemoteVolumes::DiscoverRemoteVolumes() = default;

DiscoverRemoteVolumes::~DiscoverRemoteVolumes() = default;

std::string DiscoverRemoteVolumes::GetName() const
{
    return OPERATION_DISCOVER_REMOTE_VOLUMES;
}

Core::OperationReturn DiscoverRemoteVolumes::visit(Schema::ArrayController& controller)
{
    Core::OperationReturn result(ATTR_VALUE_STATUS_SUCCESS);
    const Core::SysMod::LogicalDeviceAddressMap logicalDevices(controller, ControllerLogicalDevices(*this, controller));
    for (const std::string& address : logicalDevices.externalDevices()) {
        Core::SysMod::DeviceAddress fields;
        // The address text is parsed into fields, and the unique id and device number are read
        // back from them by field index.
        Core::SysMod::ParseDeviceAddress(address, fields);
        Common::shared_ptr<Core::Device> volume(new Schema::RemoteVolume());
        PublishInitialAttribute(*volume, ATTR_NAME_VOLUME_UNIQUE_IDENTIFIER, fields[Core::SysMod::FieldUniqueId]);
        // The box index is the address's logical device number narrowed to unsigned short. The
        // volume number is the parsed device-number field.
        PublishInitialAttribute(*volume, ATTR_NAME_REMOTE_ENCLOSURE_BOX_INDEX,
                                static_cast<unsigned short>(Core::SysMod::GetLogicalDeviceNumber(address)));
        PublishInitialAttribute(*volume, ATTR_NAME_VOLUME_NUMBER, fields[Core::SysMod::FieldDeviceNumber]);
        PublishChild(controller, volume);
    }
    return result;
}

}  // namespace Operations
