/*
 * Represents an expander whose identity comes entirely from its device address. The device number
 * read from that address is published as an attribute at construction and used as the id suffix
 * under the controller above. Two expanders match when the system module says their addresses name
 * one device.
 */
#include "velk/schema/Expander.h"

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

Expander::Expander(const std::string& address) : ConcreteSCSIDevice(address) {
    AddAttribute(Attribute(ATTR_NAME_TYPE, ATTR_VALUE_TYPE_EXPANDER));
    // The attribute holds the number as read here; later calls to GetDeviceNumber read the address
    // again rather than this text.
    AddAttribute(Attribute(ATTR_NAME_DEVICE_NUMBER, Common::UShortToString(GetDeviceNumber())));
}

Expander::Expander(const Expander& other) = default;

Expander::~Expander() = default;

bool Expander::IsSameDevice(Common::shared_ptr<Core::Device> other) {
    const Expander* expander = dynamic_cast<const Expander*>(other.get());
    // Any device that is not an expander, and a null pointer, yields false before any addresses
    // are compared.
    return expander != nullptr && Core::SysMod::IsSameDevice(expander->GetDeviceAddress(), GetDeviceAddress());
}

std::string Expander::BuildUniqueId() {
    return NestedUniqueId(*this, FindControllerAbove(*this), ",E:", Common::UShortToString(GetDeviceNumber()));
}

Core::OperationReturn Expander::AcceptOperation(Core::VisitorDevice& operation) {
    return DispatchToVisitor<VisitorExpander>(*this, operation);
}

uint16_t Expander::GetDeviceNumber() { return Core::SysMod::GetDeviceNumber(GetDeviceAddress()); }

}  // namespace Schema
