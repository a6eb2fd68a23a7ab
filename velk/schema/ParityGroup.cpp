/*
 * A numbered parity-group child of a logical drive. Its number is published as text and drives
 * both identity and unique id. The list of member drive numbers is plain state: the copy
 * constructor carries it and Update refreshes it from a twin.
 */
#include "velk/schema/ParityGroup.h"

#include "velk/core/Conversions.h"
#include "velk/schema/AcceptOperation.h"
#include "velk/schema/NestedIdentity.h"
#include "velk/schema/SchemaAttributes.h"
#include "velk/schema/Visitors.h"

namespace Schema {

namespace {
using Attribute = Common::pair<std::string, Core::AttributeValue>;
}  // namespace

ParityGroup::ParityGroup(uint8_t number, const DriveNumbers& drives) : drives_(drives) {
    AddAttribute(Attribute(ATTR_NAME_TYPE, ATTR_VALUE_TYPE_PARITY_GROUP));
    AddAttribute(Attribute(ATTR_NAME_PARITY_GROUP_NUMBER, Common::ByteToString(number)));
}

ParityGroup::ParityGroup(const ParityGroup& other)
    : CloneableInherit(other), DeviceOperationRegistry<ParityGroup>(other), drives_(other.drives_) {}

ParityGroup::~ParityGroup() = default;

bool ParityGroup::IsSameDevice(Common::shared_ptr<Core::Device> other) {
    // A null other is never the same device. Otherwise HasSameNumber compares the type and the
    // group-number texts.
    return other && HasSameNumber(*this, *other, ATTR_VALUE_TYPE_PARITY_GROUP, ATTR_NAME_PARITY_GROUP_NUMBER);
}

void ParityGroup::Update(Common::shared_ptr<Core::Device> twin) {
    const ParityGroup* fresh = dynamic_cast<const ParityGroup*>(twin.get());
    // A twin of another type leaves the member list unchanged.
    if (fresh != nullptr) drives_ = fresh->drives_;
}

std::string ParityGroup::BuildUniqueId() {
    Common::shared_ptr<Core::Device> logicalDrive;
    // Without a parent the anchor stays empty, and NestedUniqueId falls back to the last stored
    // id. For example, a logical drive id L and group number 2 give L,PG:2.
    if (HasParent()) logicalDrive = GetParent();
    return NestedUniqueId(*this, logicalDrive, ",PG:", GetAttributeText(ATTR_NAME_PARITY_GROUP_NUMBER));
}

Core::OperationReturn ParityGroup::AcceptOperation(Core::VisitorDevice& operation) {
    return DispatchToVisitor<VisitorParityGroup>(*this, operation);
}

}  // namespace Schema
