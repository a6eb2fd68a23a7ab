/*
 * Each predicate casts the visited device and the candidate to the schema classes it needs, then
 * tests membership by the drive's device number. The three array rules differ only in which
 * drive-map getter they store. The group rule is instantiated here for mirror and parity groups.
 */
#include "velk/operations/drive/DriveRolePredicates.h"

#include <algorithm>

#include "velk/core/Device.h"
#include "velk/schema/PhysicalDrive.h"
#include "velk/schema/SchemaAttributes.h"

namespace Operations {

bool ArrayControllerUnassignedDrivePredicate::Matches(Common::shared_ptr<Core::Device>,
                                                      Common::shared_ptr<Core::Device> candidate)
{
    // The visited device is ignored, so every candidate whose drive type is the unassigned value
    // matches. Presence is checked first, so a candidate with no drive type is never compared.
    return candidate->HasAttribute(ATTR_NAME_DRIVE_TYPE) &&
           candidate->GetAttributeText(ATTR_NAME_DRIVE_TYPE) == ATTR_VALUE_DRIVE_TYPE_UNASSIGNED;
}

ArrayDriveMapPredicate::ArrayDriveMapPredicate(const std::string& name, std::int32_t directions, MapOf map)
    : AssociationPredicate(name, directions), map_(map)
{
}

bool ArrayDriveMapPredicate::Matches(Common::shared_ptr<Core::Device> device,
                                     Common::shared_ptr<Core::Device> candidate)
{
    // dynamic_cast gives null for any other class. The return below turns that into no match
    // before the map is read.
    const auto* array = dynamic_cast<const Schema::Array*>(device.get());
    const auto* drive = dynamic_cast<const Schema::PhysicalDrive*>(candidate.get());
    // A number beyond the map reads as clear.
    return array != nullptr && drive != nullptr && (array->*map_)().IsBitSet(drive->GetDeviceNumber());
}

// Each subclass binds one getter. For example, a drive numbered 3 matches DataDrivePredicate when
// bit 3 of the array's data drive map is set.
DataDrivePredicate::DataDrivePredicate(const std::string& name, std::int32_t directions)
    : ArrayDriveMapPredicate(name, directions, &Schema::Array::GetDataDriveMap)
{
}

SpareDrivePredicate::SpareDrivePredicate(const std::string& name, std::int32_t directions)
    : ArrayDriveMapPredicate(name, directions, &Schema::Array::GetSpareDriveMap)
{
}

TransientDataDrivePredicate::TransientDataDrivePredicate(const std::string& name, std::int32_t directions)
    : ArrayDriveMapPredicate(name, directions, &Schema::Array::GetTransientDataDriveMap)
{
}

template <class Group>
bool GroupMemberPredicate<Group>::Matches(Common::shared_ptr<Core::Device> device,
                                          Common::shared_ptr<Core::Device> candidate)
{
    const auto* group = dynamic_cast<const Group*>(device.get());
    const auto* drive = dynamic_cast<const Schema::PhysicalDrive*>(candidate.get());
    if (group == nullptr || drive == nullptr) {
        return false;
    }
    // This is a linear search of the group's list, and a number listed twice still gives one
    // match.
    const auto& numbers = group->GetDriveNumbers();
    return std::find(numbers.begin(), numbers.end(), drive->GetDeviceNumber()) != numbers.end();
}

// These explicit instantiations pair with the header's extern declarations, so Matches for these
// two group types is compiled only in this file.
template class GroupMemberPredicate<Schema::MirrorGroup>;
template class GroupMemberPredicate<Schema::ParityGroup>;

}  // namespace Operations
