/*
 * Gives an external array controller an identity taken from its own device address. The device
 * number is published at construction and becomes the ",EAC:" suffix of an id nested under the
 * controller found above. Sameness is decided by the system module's address comparison, and
 * operations go to the external-array-controller visitor.
 */
#include "velk/schema/ExternalArrayController.h"

#include "velk/core/Conversions.h"
#include "velk/schema/AcceptOperation.h"
#include "velk/schema/NestedIdentity.h"
#include "velk/schema/SchemaAttributes.h"
#include "velk/schema/Visitors.h"
#include "velk/system/DeviceAddress.h"

namespace Schema {

namespace {
using Attribute = Common::pair<std::string, Core::AttributeValue>;
}  // namespace

ExternalArrayController::ExternalArrayController(const std::string& address) : ConcreteSCSIDevice(address) {
    AddAttribute(Attribute(ATTR_NAME_TYPE, ATTR_VALUE_TYPE_EXTERNAL_ARRAY_CONTROLLER));
    // The number is published once here; GetDeviceNumber reads the address again on each call.
    AddAttribute(Attribute(ATTR_NAME_DEVICE_NUMBER, Common::UShortToString(GetDeviceNumber())));
}

ExternalArrayController::ExternalArrayController(const ExternalArrayController& other) = default;

ExternalArrayController::~ExternalArrayController() = default;

uint16_t ExternalArrayController::GetDeviceNumber() const {
    return Core::SysMod::GetDeviceNumber(GetDeviceAddress());
}

bool ExternalArrayController::IsSameDevice(Common::shared_ptr<Core::Device> other) {
    const ExternalArrayController* external = dynamic_cast<const ExternalArrayController*>(other.get());
    // The cast rejects other device kinds and null before the two addresses are compared.
    return external != nullptr && Core::SysMod::IsSameDevice(GetDeviceAddress(), external->GetDeviceAddress());
}

std::string ExternalArrayController::BuildUniqueId() {
    return NestedUniqueId(*this, FindControllerAbove(*this), ",EAC:", Common::UShortToString(GetDeviceNumber()));
}

Core::OperationReturn ExternalArrayController::AcceptOperation(Core::VisitorDevice& operation) {
    return DispatchToVisitor<VisitorExternalArrayController>(*this, operation);
}

}  // namespace Schema
