#pragma once
// How an operation reports a bad argument, and how it reads an argument that
// carries a pointer to a command or request object.
//
// An operation checks its arguments before it touches a device: the required
// ones for presence in a fixed order (each absent one reported as
// ATTR_VALUE_STATUS_ARGUMENT_MISSING, so the last absent one is named), then,
// only while the result is still successful, their values (a refused one
// reported as ATTR_VALUE_STATUS_ARGUMENT_INVALID). The errors travel on the
// result; nothing is logged.

#include <string>

#include "velk/core/DeviceOperation.h"
#include "velk/core/OperationReturn.h"

namespace Operations {

// Stores status as ATTR_NAME_STATUS, then argumentName as
// ATTR_NAME_ARGUMENT_NAME, on the result, each replacing what was there; an
// empty text stores nothing for its attribute. result must not be null.
void PublishArgumentStatus(const char* status, const char* argumentName, Core::OperationReturn* result);

// The object the argument points to when its value holds a T* exactly (a
// pointer held as a derived or a base class type does not count); null when
// the argument is absent or holds anything else. The caller keeps the object.
template <class T>
T* PointerArgument(Core::DeviceOperation& operation, const std::string& name) {
    return operation.GetArgumentValue(name).GetValue<T*>();
}

}  // namespace Operations
