#pragma once
// The registration lists of the library's operations: for each device type
// the operations it may run, in registration order, and whether each is
// enabled at once; then the pairs the library's initialisation enables.

#include <vector>

#include "velk/core/OperationRegistry.h"

namespace Operations {

struct RegistrationRow {
    const char* typeName;
    Core::OperationRegistry::OperationList& (*operations)();  // the type's operation list
    const char* className;                                   // the operation class, without namespace
    bool enabled;
};

struct EnablePair {
    const char* typeName;
    const char* operationName;
};

// Registered by RegisterOperations.
const std::vector<RegistrationRow>& FirstRegistrationList();
// Registered (all disabled) by RegisterFlashOperations.
const std::vector<RegistrationRow>& SecondRegistrationList();
// Enabled by the library's user after both registrations, in this order.
const std::vector<EnablePair>& EnableList();

}  // namespace Operations
