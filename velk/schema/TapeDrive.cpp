/*
 * Implements a tape drive that carries a SCSI device at its address and publishes its type and the
 * controller's device number. It matches by that number alone and builds its id from it under the
 * nearest controller above.
 */
#include "velk/schema/TapeDrive.h"

#include "velk/core/Conversions.h"
#include "velk/schema/AcceptOperation.h"
#include "velk/schema/NestedIdentity.h"
#include "velk/schema/SchemaAttributes.h"
#include "velk/schema/Visitors.h"

namespace Schema {

namespace {
using Attribute = Common::pair<std::string, Core::AttributeValue>;
}  // namespace

TapeDrive::TapeDrive(const std::string& address, uint16_t deviceNumber)
    : ConcreteSCSIDevice(address), deviceNumber_(deviceNumber) {
    AddAttribute(Attribute(ATTR_NAME_TYPE, ATTR_VALUE_TYPE_TAPE_DRIVE));
    // The number is published here and also kept, so GetDeviceNumber returns the stored copy
    // rather than reading the address.
    AddAttribute(Attribute(ATTR_NAME_DEVICE_NUMBER, Common::UShortToString(deviceNumber_)));
}

TapeDrive::TapeDrive(const TapeDrive& other) = default;

TapeDrive::~TapeDrive() = default;

bool TapeDrive::IsSameDevice(Common::shared_ptr<Core::Device> other) {
    const TapeDrive* tape = dynamic_cast<const TapeDrive*>(other.get());
    // A null or non-tape device fails the cast and never matches.
    return tape != nullptr && tape->deviceNumber_ == deviceNumber_;
}

std::string TapeDrive::BuildUniqueId() {
    return NestedUniqueId(*this, FindControllerAbove(*this), ",TD:", Common::UShortToString(deviceNumber_));
}

Core::OperationReturn TapeDrive::AcceptOperation(Core::VisitorDevice& operation) {
    return DispatchToVisitor<VisitorTapeDrive>(*this, operation);
}

uint16_t TapeDrive::GetDeviceNumber() const { return deviceNumber_; }

}  // namespace Schema
