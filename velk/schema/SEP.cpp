/*
 * Implements an enclosure processor that carries both a SCSI and a CSMI device built on the same
 * address. It publishes its type and device number at construction and matches other processors by
 * address. Its id is built under the nearest controller above it, from either the key or the
 * device number.
 */
#include "velk/schema/SEP.h"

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

SEP::SEP(const std::string& address, unsigned char keyFlag, const std::string& key)
    : ConcreteSCSIDevice(address), ConcreteCSMIDevice(address), keyFlag_(keyFlag), key_(key) {
    AddAttribute(Attribute(ATTR_NAME_TYPE, ATTR_VALUE_TYPE_SEP));
    // Bases are built before this body runs, so the address that GetDeviceNumber reads is already
    // set.
    AddAttribute(Attribute(ATTR_NAME_DEVICE_NUMBER, Common::UShortToString(GetDeviceNumber())));
}

SEP::SEP(const SEP& other) = default;

SEP::~SEP() = default;

bool SEP::IsSameDevice(Common::shared_ptr<Core::Device> other) {
    const SEP* sep = dynamic_cast<const SEP*>(other.get());
    // The key and device number play no part here: two processors whose addresses SysMod deems the
    // same match.
    return sep != nullptr && Core::SysMod::IsSameDevice(sep->GetDeviceAddress(), GetDeviceAddress());
}

std::string SEP::BuildUniqueId() {
    // With flag 0, a device number of 5 ends the id in ",S:5". Any non-zero flag takes key_ as it
    // stands.
    const std::string own = keyFlag_ != 0 ? key_ : Common::UShortToString(GetDeviceNumber());
    return NestedUniqueId(*this, FindControllerAbove(*this), ",S:", own);
}

Core::OperationReturn SEP::AcceptOperation(Core::VisitorDevice& operation) {
    return DispatchToVisitor<VisitorSEP>(*this, operation);
}

uint16_t SEP::GetDeviceNumber() { return Core::SysMod::GetDeviceNumber(GetDeviceAddress()); }

}  // namespace Schema
