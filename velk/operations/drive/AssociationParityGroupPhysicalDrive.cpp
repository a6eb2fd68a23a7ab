/*
 * For a visited parity group, searches beneath its controller for physical drives that
 * DataDriveParityGroupPredicate accepts and records them under the data-drive association, device
 * to candidate only. It matches the mirror-group operation except for the predicate.
 */
#include "velk/operations/drive/AssociationParityGroupPhysicalDrive.h"

#include "velk/operations/drive/AssociationSearch.h"
#include "velk/operations/drive/DriveRolePredicates.h"
#include "velk/schema/AssociationNames.h"
#include "velk/schema/SchemaAttributes.h"

namespace Operations {

AssociationParityGroupPhysicalDrive::AssociationParityGroupPhysicalDrive()
    : Core::DeviceAssociationOperation(ATTR_VALUE_TYPE_PHYSICAL_DRIVE)
{
}

AssociationParityGroupPhysicalDrive::~AssociationParityGroupPhysicalDrive() = default;

std::string AssociationParityGroupPhysicalDrive::GetName() const
{
    return "OPERATION_ASSOCIATION_PARITY_GROUP_PHYSICAL_DRIVE";
}

Core::OperationReturn AssociationParityGroupPhysicalDrive::visit(Core::Device& device)
{
    DataDriveParityGroupPredicate members(ASSOCIATION_DATA_DRIVE, ASSOCIATE_DEVICE_TO_CANDIDATE);
    return AssociateBelowController(*this, device, {&members});
}

}  // namespace Operations
