// PLACEHOLDER (lead): the visit and the status derivation.
#include "velk/operations/drive/ReadPhysicalDriveInfo.h"

#include "velk/operations/OperationConstants.h"

namespace Operations {

ReadPhysicalDriveInfo::ReadPhysicalDriveInfo() : Core::DeviceOperation(7) {}

ReadPhysicalDriveInfo::~ReadPhysicalDriveInfo() = default;

std::string ReadPhysicalDriveInfo::GetName() const
{
    return "OPERATION_READ_PHYSICAL_DRIVE_INFO";
}

int ReadPhysicalDriveInfo::GetKind() const
{
    return KIND_READ;
}

Core::OperationReturn ReadPhysicalDriveInfo::visit(Schema::PhysicalDrive& /*drive*/)
{
    return Core::OperationReturn(ATTR_VALUE_STATUS_SUCCESS);
}

void ReadPhysicalDriveInfo::DeriveDriveStatus(DriveVisit& /*visit*/) {}

}  // namespace Operations
