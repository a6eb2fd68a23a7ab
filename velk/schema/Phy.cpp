/*
 * A SAS phy device known only by its 16-bit number. Its unique id is nested under its parent's id,
 * and it dispatches operations to the phy visitor.
 */
#include "velk/schema/Phy.h"

#include "velk/core/Conversions.h"
#include "velk/schema/AcceptOperation.h"
#include "velk/schema/NestedIdentity.h"
#include "velk/schema/SchemaAttributes.h"
#include "velk/schema/Visitors.h"

namespace Schema {

namespace {
using Attribute = Common::pair<std::string, Core::AttributeValue>;
}  // namespace

Phy::Phy(const uint16_t& phyNumber) : phyNumber_(phyNumber) {
    AddAttribute(Attribute(ATTR_NAME_TYPE, ATTR_VALUE_TYPE_PHY));
    // The number is stored as a numeric attribute value; BuildUniqueId formats phyNumber_ itself.
    AddAttribute(Attribute(ATTR_NAME_PHY_NUMBER, Core::AttributeValue(phyNumber_)));
}

Phy::Phy(const Phy& other) = default;

Phy::~Phy() = default;

bool Phy::IsSameDevice(Common::shared_ptr<Core::Device> other) {
    const Phy* phy = dynamic_cast<const Phy*>(other.get());
    // Only the number is compared; the parent plays no part in the match.
    return phy != nullptr && phy->phyNumber_ == phyNumber_;
}

std::string Phy::BuildUniqueId() {
    // The parent is used directly as the anchor. For example, parent id E and phy number 3 give
    // E,PY:3.
    return NestedUniqueId(*this, GetParent(), ",PY:", Common::UShortToString(phyNumber_));
}

Core::OperationReturn Phy::AcceptOperation(Core::VisitorDevice& operation) {
    return DispatchToVisitor<VisitorPhy>(*this, operation);
}

}  // namespace Schema
