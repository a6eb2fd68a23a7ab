#pragma once
// The double dispatch every schema device class performs in AcceptOperation:
// an operation that visits the device's class runs on it; any other operation
// is answered "not reachable" and does nothing.

#include "velk/core/AttributeConstants.h"
#include "velk/core/DeviceOperation.h"
#include "velk/core/OperationReturn.h"

namespace Schema {

template <class Visitor, class DeviceClass>
Core::OperationReturn DispatchToVisitor(DeviceClass& device, Core::VisitorDevice& operation) {
    Core::OperationReturn result(ATTR_VALUE_STATUS_PERFORM_NOT_REACHABLE);
    if (Visitor* visitor = dynamic_cast<Visitor*>(&operation)) result = visitor->visit(device);
    return result;
}

}  // namespace Schema
