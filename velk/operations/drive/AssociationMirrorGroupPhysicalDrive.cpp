/*
 * For a visited mirror group, searches beneath its controller for physical drives that
 * DataDriveMirrorGroupPredicate accepts and records them under the data-drive association. The
 * link runs from the device to the candidate only, unlike the array operation, which links both
 * ways.
 */
#include "velk/operations/drive/AssociationMirrorGroupPhysicalDrive.h"

#include "velk/operations/drive/AssociationSearch.h"
#include "velk/operations/drive/DriveRolePredicates.h"
#include "velk/schema/AssociationNames.h"
#include "velk/schema/SchemaAttributes.h"

namespace Operations {

AssociationMirrorGroupPhysicalDrive::AssociationMirrorGroupPhysicalDrive()
    : Core::DeviceAssociationOperation(ATTR_VALUE_TYPE_PHYSICAL_DRIVE)
{
}

AssociationMirrorGroupPhysicalDrive::~AssociationMirrorGroupPhysicalDrive() = default;

std::string AssociationMirrorGroupPhysicalDrive::GetName() const
{
    return "OPERATION_ASSOCIATION_MIRROR_GROUP_PHYSICAL_DRIVE";
}

Core::OperationReturn AssociationMirrorGroupPhysicalDrive::visit(Core::Device& device)
{
    DataDriveMirrorGroupPredicate members(ASSOCIATION_DATA_DRIVE, ASSOCIATE_DEVICE_TO_CANDIDATE);
    return AssociateBelowController(*this, device, {&members});
}

}  // namespace Operations
