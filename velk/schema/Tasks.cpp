/*
 * Implements a controller background task as a device node identified by its name. Matching
 * compares names, and the id is built under the array controller found above its parent.
 */
#include "velk/schema/Tasks.h"

#include "velk/schema/AcceptOperation.h"
#include "velk/core/DeviceFinder.h"
#include "velk/schema/NestedIdentity.h"
#include "velk/schema/SchemaAttributes.h"
#include "velk/schema/Visitors.h"

namespace Schema {

// The address argument is unnamed. Only the type is published; the name is kept but not published
// as an attribute.
Tasks::Tasks(const std::string&, const std::string& taskName) : taskName_(taskName) {
    AddAttribute(Common::pair<std::string, Core::AttributeValue>(ATTR_NAME_TYPE, ATTR_VALUE_TYPE_TASK));
}

Tasks::Tasks(const Tasks& other) = default;

Tasks::~Tasks() = default;

bool Tasks::IsSameDevice(Common::shared_ptr<Core::Device> other) {
    const Tasks* task = dynamic_cast<const Tasks*>(other.get());
    // Names are compared exactly, case and spaces included.
    return task != nullptr && task->taskName_ == taskName_;
}

std::string Tasks::BuildUniqueId() {
    // The controller search starts at the parent, which an unattached task lacks.
    if (!HasParent()) return "xxx";
    return NestedUniqueId(*this, Core::FindEnclosingArrayController(GetParent()), ",Task:", taskName_);
}

Core::OperationReturn Tasks::AcceptOperation(Core::VisitorDevice& operation) {
    return DispatchToVisitor<VisitorTasks>(*this, operation);
}

}  // namespace Schema
