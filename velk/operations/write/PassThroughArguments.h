#pragma once
// Reading the command or request object a pass-through operation was given.

#include "velk/core/DeviceOperation.h"
#include "velk/core/OperationReturn.h"
#include "velk/operations/ArgumentStatus.h"
#include "velk/schema/SchemaAttributes.h"

namespace Operations {

// The T the argument points to; when it holds none (another type, a null
// pointer, no value) the result is refused as ATTR_VALUE_STATUS_ARGUMENT_INVALID
// naming the argument, and null is answered.
template <class T>
T* PassedObject(Core::DeviceOperation& operation, const char* name, Core::OperationReturn& result)
{
    T* object = PointerArgument<T>(operation, name);
    if (object == nullptr) {
        PublishArgumentStatus(ATTR_VALUE_STATUS_ARGUMENT_INVALID, name, &result);
    }
    return object;
}

// One text attribute on the result, replacing an earlier one.
void PublishResultText(Core::OperationReturn& result, const char* name, const std::string& text);

}  // namespace Operations
