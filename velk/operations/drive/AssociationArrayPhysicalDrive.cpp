/*
 * Associates an array with physical drives in three roles, data, spare and transient data, each
 * through its own predicate and each linked both ways. All three predicates go to a single
 * AssociateBelowController call, which searches beneath the array's controller and returns that
 * call's result unchanged.
 */
#include "velk/operations/drive/AssociationArrayPhysicalDrive.h"

#include "velk/operations/drive/AssociationSearch.h"
#include "velk/operations/drive/DriveRolePredicates.h"
#include "velk/schema/AssociationNames.h"
#include "velk/schema/SchemaAttributes.h"

namespace Operations {

AssociationArrayPhysicalDrive::AssociationArrayPhysicalDrive()
    : Core::DeviceAssociationOperation(ATTR_VALUE_TYPE_PHYSICAL_DRIVE)
{
}

AssociationArrayPhysicalDrive::~AssociationArrayPhysicalDrive() = default;

std::string AssociationArrayPhysicalDrive::GetName() const
{
    return "OPERATION_ASSOCIATION_ARRAY_PHYSICAL_DRIVE";
}

Core::OperationReturn AssociationArrayPhysicalDrive::visit(Core::Device& device)
{
    DataDrivePredicate data(ASSOCIATION_DATA_DRIVE, kAssociateBothWays);
    SpareDrivePredicate spare(ASSOCIATION_SPARE_DRIVE, kAssociateBothWays);
    TransientDataDrivePredicate transient(ASSOCIATION_TRANSIENT_DATA_DRIVE, kAssociateBothWays);
    return AssociateBelowController(*this, device, {&data, &spare, &transient});
}

}  // namespace Operations
