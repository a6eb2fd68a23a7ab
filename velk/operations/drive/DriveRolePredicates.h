#pragma once
// The rules that link physical drives to what they serve in: the
// controller's unassigned drives, an array's data, spare and transient data
// drives (by the array's drive maps) and a mirror or parity group's member
// drives (by the group's list of drive numbers). A device of another class
// than the rule expects is never a match.

#include <string>

#include "velk/commands/DriveMap.h"
#include "velk/core/DeviceAssociationOperation.h"
#include "velk/schema/Array.h"
#include "velk/schema/MirrorGroup.h"
#include "velk/schema/ParityGroup.h"

namespace Operations {

// A candidate whose drive type is exactly the unassigned value.
class ArrayControllerUnassignedDrivePredicate : public Core::DeviceAssociationOperation::AssociationPredicate {
public:
    using AssociationPredicate::AssociationPredicate;
    bool Matches(Common::shared_ptr<Core::Device> device, Common::shared_ptr<Core::Device> candidate) override;
};

// A physical drive whose device number is set in one drive map of the array.
class ArrayDriveMapPredicate : public Core::DeviceAssociationOperation::AssociationPredicate {
public:
    using MapOf = const PhysicalDriveMap& (Schema::Array::*)() const;

    ArrayDriveMapPredicate(const std::string& name, std::int32_t directions, MapOf map);
    bool Matches(Common::shared_ptr<Core::Device> device, Common::shared_ptr<Core::Device> candidate) override;

private:
    MapOf map_;
};

class DataDrivePredicate : public ArrayDriveMapPredicate {
public:
    DataDrivePredicate(const std::string& name, std::int32_t directions);
};

class SpareDrivePredicate : public ArrayDriveMapPredicate {
public:
    SpareDrivePredicate(const std::string& name, std::int32_t directions);
};

class TransientDataDrivePredicate : public ArrayDriveMapPredicate {
public:
    TransientDataDrivePredicate(const std::string& name, std::int32_t directions);
};

// A physical drive whose device number the group lists.
template <class Group>
class GroupMemberPredicate : public Core::DeviceAssociationOperation::AssociationPredicate {
public:
    using AssociationPredicate::AssociationPredicate;
    bool Matches(Common::shared_ptr<Core::Device> device, Common::shared_ptr<Core::Device> candidate) override;
};

class DataDriveMirrorGroupPredicate : public GroupMemberPredicate<Schema::MirrorGroup> {
public:
    using GroupMemberPredicate::GroupMemberPredicate;
};

class DataDriveParityGroupPredicate : public GroupMemberPredicate<Schema::ParityGroup> {
public:
    using GroupMemberPredicate::GroupMemberPredicate;
};

extern template class GroupMemberPredicate<Schema::MirrorGroup>;
extern template class GroupMemberPredicate<Schema::ParityGroup>;

}  // namespace Operations
