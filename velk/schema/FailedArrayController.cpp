/*
 * Keeps a failed controller identifiable only by the key given at construction. Sameness compares
 * keys, and the id is "FAC:" followed by the key, with no controller or parent involved.
 */
#include "velk/schema/FailedArrayController.h"

#include "velk/schema/AcceptOperation.h"
#include "velk/schema/SchemaAttributes.h"
#include "velk/schema/Visitors.h"

namespace Schema {

FailedArrayController::FailedArrayController(const std::string& key) : key_(key) {
    AddAttribute(Common::pair<std::string, Core::AttributeValue>(ATTR_NAME_TYPE,
                                                                 ATTR_VALUE_TYPE_FAILED_ARRAY_CONTROLLER));
}

FailedArrayController::FailedArrayController(const FailedArrayController& other) = default;

FailedArrayController::~FailedArrayController() = default;

bool FailedArrayController::IsSameDevice(Common::shared_ptr<Core::Device> other) {
    const FailedArrayController* failed = dynamic_cast<const FailedArrayController*>(other.get());
    // Only another failed controller can match; a working controller with the same key does not.
    return failed != nullptr && failed->key_ == key_;
}

// A key "K1", for instance, yields "FAC:K1"; the id does not depend on where the device sits in
// the tree.
std::string FailedArrayController::BuildUniqueId() { return "FAC:" + key_; }

Core::OperationReturn FailedArrayController::AcceptOperation(Core::VisitorDevice& operation) {
    return DispatchToVisitor<VisitorFailedArrayController>(*this, operation);
}

}  // namespace Schema
