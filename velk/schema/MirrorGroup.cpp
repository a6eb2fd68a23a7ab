/*
 * Represents a mirror group identified by its number text, with its id nested under its parent
 * device. It holds the list of drive numbers given at construction, and Update replaces that list
 * from a twin of the same type. Operations go to the mirror-group visitor.
 */
#include "velk/schema/MirrorGroup.h"

#include "velk/core/Conversions.h"
#include "velk/schema/AcceptOperation.h"
#include "velk/schema/NestedIdentity.h"
#include "velk/schema/SchemaAttributes.h"
#include "velk/schema/Visitors.h"

namespace Schema {

namespace {
using Attribute = Common::pair<std::string, Core::AttributeValue>;
}  // namespace

MirrorGroup::MirrorGroup(uint8_t number, const DriveNumbers& drives) : drives_(drives) {
    AddAttribute(Attribute(ATTR_NAME_TYPE, ATTR_VALUE_TYPE_MIRROR_GROUP));
    AddAttribute(Attribute(ATTR_NAME_MIRROR_GROUP_NUMBER, Common::ByteToString(number)));
}

// drives_ is copied along with the bases, so a clone keeps the member drives.
MirrorGroup::MirrorGroup(const MirrorGroup& other)
    : CloneableInherit(other), DeviceOperationRegistry<MirrorGroup>(other), drives_(other.drives_) {}

MirrorGroup::~MirrorGroup() = default;

bool MirrorGroup::IsSameDevice(Common::shared_ptr<Core::Device> other) {
    // Null is rejected before HasSameNumber compares the type and the group number.
    return other && HasSameNumber(*this, *other, ATTR_VALUE_TYPE_MIRROR_GROUP, ATTR_NAME_MIRROR_GROUP_NUMBER);
}

void MirrorGroup::Update(Common::shared_ptr<Core::Device> twin) {
    const MirrorGroup* fresh = dynamic_cast<const MirrorGroup*>(twin.get());
    // Only the drive list is taken; the number attribute stays as it was.
    if (fresh != nullptr) drives_ = fresh->drives_;
}

std::string MirrorGroup::BuildUniqueId() {
    Common::shared_ptr<Core::Device> logicalDrive;
    // With no parent, the base stays null and NestedUniqueId receives it that way. The base here
    // is the direct parent, not a controller searched for above.
    if (HasParent()) logicalDrive = GetParent();
    return NestedUniqueId(*this, logicalDrive, ",MG:", GetAttributeText(ATTR_NAME_MIRROR_GROUP_NUMBER));
}

Core::OperationReturn MirrorGroup::AcceptOperation(Core::VisitorDevice& operation) {
    return DispatchToVisitor<VisitorMirrorGroup>(*this, operation);
}

}  // namespace Schema
