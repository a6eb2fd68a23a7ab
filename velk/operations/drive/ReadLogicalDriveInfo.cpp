// PLACEHOLDER (lead): the visit of both passes.
#include "velk/operations/drive/ReadLogicalDriveInfo.h"

#include "velk/operations/OperationConstants.h"

namespace Operations {

ReadLogicalDriveInfo::ReadLogicalDriveInfo() : Core::DeviceOperation(15) {}

ReadLogicalDriveInfo::~ReadLogicalDriveInfo() = default;

std::string ReadLogicalDriveInfo::GetName() const
{
    return "OPERATION_READ_LOGICAL_DRIVE_INFO";
}

int ReadLogicalDriveInfo::GetKind() const
{
    return KIND_READ;
}

Core::OperationReturn ReadLogicalDriveInfo::visit(Schema::LogicalDrive& /*drive*/)
{
    return Core::OperationReturn(ATTR_VALUE_STATUS_SUCCESS);
}

}  // namespace Operations
