/*
 * Associates a controller port with the physical drives attached to it. visit finds the enclosing
 * array controller once and builds a PortDevicePredicate with it. The predicate decides at
 * construction whether the controller supports mixed HBA mode, and that choice selects one of two
 * matching rules. In mixed mode, each candidate costs an identify-physical-drive read through the
 * controller, whose connection bytes are compared with the port's connection number. Otherwise the
 * drive's port text is compared with the port's name, and no controller command is sent.
 */
#include "velk/operations/drive/AssociationPortDevice.h"

#include "velk/core/Conversions.h"
#include "velk/core/CopyPtr.h"
#include "velk/core/Device.h"
#include "velk/core/DeviceFinder.h"
#include "velk/operations/controller/FlagAttribute.h"
#include "velk/operations/controller/ReplyFields.h"
#include "velk/operations/drive/AssociationSearch.h"
#include "velk/schema/ArrayController.h"
#include "velk/schema/AssociationNames.h"
#include "velk/schema/PhysicalDrive.h"
#include "velk/schema/SchemaAttributes.h"

namespace Operations {

namespace {
// The port connections through which the controller reaches a drive: one
// byte each in its identify-physical-drive data.
constexpr std::size_t kPortConnections = 1947;
// The connection bytes are scanned as this many consecutive bytes starting at kPortConnections.
constexpr std::size_t kPortConnectionCount = 4;
}  // namespace

// mixedMode_ is false when no controller was found, so the name comparison is used in that case.
PortDevicePredicate::PortDevicePredicate(const std::string& name, std::int32_t directions,
                                         Common::shared_ptr<Core::Device> controller)
    : AssociationPredicate(name, directions), controller_(controller),
      mixedMode_(controller && IsFlagTrue(*controller, ATTR_NAME_HBA_MIXED_MODE_SUPPORTED))
{
}

PortDevicePredicate::~PortDevicePredicate() = default;

bool PortDevicePredicate::Matches(Common::shared_ptr<Core::Device> device, Common::shared_ptr<Core::Device> candidate)
{
    if (!candidate->HasAttributeValue(ATTR_NAME_TYPE, ATTR_VALUE_TYPE_PHYSICAL_DRIVE)) {
        return false;
    }
    if (mixedMode_) {
        // Port discovery gives the connection number as decimal text.
        return UsesConnection(*candidate, Common::StringToUInt8(device->GetAttributeText(ATTR_NAME_PORT_CONNECTION_NUMBER)));
    }
    return candidate->HasAttribute(ATTR_NAME_PORT) &&
           device->HasAttributeValue(ATTR_NAME_PORT_NAME, candidate->GetAttributeText(ATTR_NAME_PORT));
}

bool PortDevicePredicate::UsesConnection(const Core::Device& drive, uint8_t connection)
{
    // The identify read needs an ArrayController; a null controller or any other kind leaves every
    // drive unmatched in mixed mode.
    auto* controller = dynamic_cast<Schema::ArrayController*>(controller_.get());
    if (controller == nullptr) {
        return false;
    }
    unsigned short number = 0;
    Common::StringToUInt16(number, drive.GetAttributeText(ATTR_NAME_DEVICE_NUMBER));
    Common::copy_ptr<unsigned char> identify;
    if (!Schema::PhysicalDrive::ReadIdentifyPhysicalDrive(controller_, *controller, number, identify).IsSuccess()) {
        return false;
    }
    // Example: port connection 2 matches a drive whose four bytes read 0, 2, 255, 255, found at
    // the second byte.
    for (std::size_t i = 0; i < kPortConnectionCount; ++i) {
        if (ReplyByte(identify, kPortConnections + i) == connection) {
            return true;
        }
    }
    return false;
}

AssociationPortDevice::AssociationPortDevice() : Core::DeviceAssociationOperation("") {}

AssociationPortDevice::~AssociationPortDevice() = default;

std::string AssociationPortDevice::GetName() const
{
    return "OPERATION_ASSOCIATION_PORT_DEVICE";
}

Core::OperationReturn AssociationPortDevice::visit(Core::Device& device)
{
    const Common::shared_ptr<Core::Device> port = device.GetSharedThis();
    const Common::shared_ptr<Core::Device> controller = Core::FindEnclosingArrayController(port);
    PortDevicePredicate attached(ASSOCIATION_PORT_DEVICE, kAssociateBothWays, controller);
    // The status returned is success however many drives matched.
    AssociateByPredicateAndType(port, attached, ATTR_VALUE_TYPE_PHYSICAL_DRIVE, controller);
    return Core::OperationReturn(ATTR_VALUE_STATUS_SUCCESS);
}

}  // namespace Operations
