/*
 * Finds external array controllers behind an array controller. The visit walks the controller's
 * adapter domain for addresses of the external-controller kind and builds an
 * ExternalArrayController from each address. It then reads IDENTIFY PHYSICAL DRIVE for that device
 * number through the parent controller. On success it publishes the identify-derived attributes,
 * the address-derived attributes and a remote enclosure box index, and only then attaches the
 * child.
 */
#include "velk/operations/discover/DiscoverExternalArrayController.h"

#include "velk/operations/discover/AdapterDomainWalk.h"

#include <string>

#include "velk/core/Conversions.h"
#include "velk/core/CopyPtr.h"
#include "velk/core/Pair.h"
#include "velk/operations/discover/ExternalControllerIdentity.h"
#include "velk/schema/ArrayController.h"
#include "velk/schema/ExternalArrayController.h"
#include "velk/schema/PhysicalDrive.h"
#include "velk/schema/SchemaAttributes.h"
#include "velk/system/DeviceAddress.h"
#include "velk/system/PhysicalDeviceAddressMap.h"

namespace Operations {

namespace {

// Kind key passed to the physical device address map to select the external controller addresses.
constexpr uint8_t kExternalArrayControllers = 7;

}  // namespace

DiscoverExternalArrayController::DiscoverExternalArrayController() = default;

DiscoverExternalArrayController::~DiscoverExternalArrayController() = default;

std::string DiscoverExternalArrayController::GetName() const
{
    return OPERATION_DISCOVER_EXTERNAL_ARRAY_CONTROLLERS;
}

Core::OperationReturn DiscoverExternalArrayController::visit(Schema::ArrayController& controller)
{
    Core::OperationReturn result(ATTR_VALUE_STATUS_SUCCESS);
    Core::SysMod::PhysicalDeviceAddressMap addresses(AdapterDomainWalk(*this, controller));
    for (auto it = addresses.begin(kExternalArrayControllers); it != addresses.end(kExternalArrayControllers); ++it) {
        const std::string address = *it;
        Common::shared_ptr<Core::Device> device(new Schema::ExternalArrayController(address));
        // The cast cannot fail because the device was just created as this type. It gives the
        // typed view used by the publish helpers and by GetDeviceNumber.
        auto& external = dynamic_cast<Schema::ExternalArrayController&>(*device);

        Common::copy_ptr<unsigned char> identify;
        const Core::OperationReturn identified = Schema::PhysicalDrive::ReadIdentifyPhysicalDrive(
            controller.GetSharedThis(), controller, external.GetDeviceNumber(), identify);
        if (!identified.IsSuccess()) {
            // The first failure wins; later failures are ignored and the remaining external
            // controllers are still tried.
            if (result.IsSuccess()) {
                result = identified;
            }
            continue;
        }
        PublishExternalControllerIdentify(external, identify);
        PublishExternalControllerAddresses(external, external);
        // The association of remote volumes compares the box index as text.
        PublishInitialAttribute(external, ATTR_NAME_REMOTE_ENCLOSURE_BOX_INDEX,
                                Common::UShortToString(Core::SysMod::GetLogicalDeviceNumber(address)));
        PublishChild(controller, device);
    }
    return result;
}

}  // namespace Operations
