/*
 * Implements a controller port as a device node whose only identity is its port number. Matching
 * compares numbers, and the unique id is built under the array controller found by searching
 * upward from the port's parent. Operations reach it through the port visitor.
 */
#include "velk/schema/Port.h"

#include "velk/core/Conversions.h"
#include "velk/core/DeviceFinder.h"
#include "velk/schema/AcceptOperation.h"
#include "velk/schema/NestedIdentity.h"
#include "velk/schema/SchemaAttributes.h"
#include "velk/schema/Visitors.h"

namespace Schema {

namespace {
using Attribute = Common::pair<std::string, Core::AttributeValue>;
}  // namespace

// The address argument is unnamed and dropped. Only the type is published; the port number is kept
// but not published as an attribute.
Port::Port(const std::string&, uint16_t portNumber) : portNumber_(portNumber) {
    AddAttribute(Attribute(ATTR_NAME_TYPE, ATTR_VALUE_TYPE_PORT));
}

Port::Port(const Port& other) = default;

Port::~Port() = default;

bool Port::IsSameDevice(Common::shared_ptr<Core::Device> other) {
    // Only the number is compared, so port 1 matches any other port 1. A null or differently typed
    // device fails the cast and gives false.
    const Port* port = dynamic_cast<const Port*>(other.get());
    return port != nullptr && port->portNumber_ == portNumber_;
}

std::string Port::BuildUniqueId() {
    // The controller search starts at the parent, so an unattached port cannot run it.
    if (!HasParent()) return "xxx";
    return NestedUniqueId(*this, Core::FindEnclosingArrayController(GetParent()), ",Port:",
                          Common::UShortToString(portNumber_));
}

Core::OperationReturn Port::AcceptOperation(Core::VisitorDevice& operation) {
    return DispatchToVisitor<VisitorPort>(*this, operation);
}

}  // namespace Schema
