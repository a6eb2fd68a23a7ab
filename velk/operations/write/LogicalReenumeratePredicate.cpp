#include "velk/operations/write/LogicalReenumeratePredicate.h"

#include "velk/operations/OperationConstants.h"
#include "velk/schema/SchemaAttributes.h"

namespace Operations {

namespace {

bool IsOfType(const Common::shared_ptr<Core::Device>& device, const char* type)
{
    return device && device->HasAttributeValue(ATTR_NAME_TYPE, type);
}

bool IsLogicalSide(const Common::shared_ptr<Core::Device>& device)
{
    return IsOfType(device, ATTR_VALUE_TYPE_ARRAY) || IsOfType(device, ATTR_VALUE_TYPE_LOGICAL_DRIVE);
}

}  // namespace

bool LogicalReenumeratePredicate::AllowDiscover(Common::shared_ptr<Core::Device> device,
                                                const std::string& operationName)
{
    if (IsOfType(device, ATTR_VALUE_TYPE_ARRAY_CONTROLLER)) {
        return operationName == OPERATION_DISCOVER_ARRAYS;
    }
    return IsLogicalSide(device);
}

bool LogicalReenumeratePredicate::Descend(Common::shared_ptr<Core::Device> device, bool /*flag*/)
{
    return IsOfType(device, ATTR_VALUE_TYPE_ARRAY_CONTROLLER) || IsLogicalSide(device);
}

bool LogicalReenumeratePredicate::AllowWrite(Common::shared_ptr<Core::Device> device,
                                             const std::string& /*operationName*/)
{
    return Descend(device, true);
}

bool LogicalReenumeratePredicate::MarkChildrenStale(Common::shared_ptr<Core::Device> device)
{
    return IsLogicalSide(device);
}

bool LogicalReenumeratePredicate::MarkChildStale(Common::shared_ptr<Core::Device> device,
                                                 Common::shared_ptr<Core::Device> child)
{
    return IsOfType(device, ATTR_VALUE_TYPE_ARRAY_CONTROLLER) && IsOfType(child, ATTR_VALUE_TYPE_ARRAY);
}

}  // namespace Operations
