/*
 * Sets up the storage library in a fixed order: initialise it, register the operations and flash
 * operations, then enable each type and operation pair from the enable list.
 */
#include "support/library_setup.h"

#include "velk/core/Library.h"
#include "velk/core/OperationRegistry.h"
#include "velk/operations/RegisterOperations.h"
#include "velk/operations/RegistrationLists.h"

namespace benchsupport {

void setUpLibrary()
{
    const bool off = false;
    // Both flags take the same false value.
    Core::InitializeLibrary(off, off);
    Operations::RegisterOperations();
    Operations::RegisterFlashOperations();
    for (const Operations::EnablePair& pair : Operations::EnableList()) {
        Core::OperationRegistry::EnableOperation(pair.typeName, pair.operationName);
    }
}

}  // namespace benchsupport
