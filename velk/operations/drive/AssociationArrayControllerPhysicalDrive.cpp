/*
 * Runs on physical-drive targets. For each visited device it searches below the controller for
 * drives that ArrayControllerUnassignedDrivePredicate accepts, and records the unassigned-drive
 * association in the device-to-candidate direction only. pFilterImpl hands out a new controller
 * status filter on each call, the same check that storage enclosure discovery uses for array
 * controllers.
 */
#include "velk/operations/drive/AssociationArrayControllerPhysicalDrive.h"

#include "velk/operations/discover/ControllerStatusFilters.h"
#include "velk/operations/drive/AssociationSearch.h"
#include "velk/operations/drive/DriveRolePredicates.h"
#include "velk/schema/AssociationNames.h"
#include "velk/schema/SchemaAttributes.h"

namespace Operations {

AssociationArrayControllerPhysicalDrive::AssociationArrayControllerPhysicalDrive()
    : Core::DeviceAssociationOperation(ATTR_VALUE_TYPE_PHYSICAL_DRIVE)
{
}

AssociationArrayControllerPhysicalDrive::~AssociationArrayControllerPhysicalDrive() = default;

std::string AssociationArrayControllerPhysicalDrive::GetName() const
{
    return "OPERATION_ASSOCIATION_ARRAY_CONTROLLER_PHYSICAL_DRIVE";
}

Core::OperationReturn AssociationArrayControllerPhysicalDrive::visit(Core::Device& device)
{
    // The predicate lives in this stack frame, so nothing may hold its address after
    // AssociateBelowController returns.
    ArrayControllerUnassignedDrivePredicate unassigned(ASSOCIATION_UNASSIGNED_PHYSICAL_DRIVE,
                                                       ASSOCIATE_DEVICE_TO_CANDIDATE);
    return AssociateBelowController(*this, device, {&unassigned});
}

Common::shared_ptr<Core::Filter> AssociationArrayControllerPhysicalDrive::pFilterImpl() const
{
    return Common::shared_ptr<Core::Filter>(new FilterControllerStatusNoEncryptionLockoutCheck());
}

}  // namespace Operations
