#pragma once
// Registration of the library's operations with the per-type registries,
// and the status rules the library adds for particular sense data.

#include <string>
#include <vector>

#include "velk/core/OperationRegistry.h"
#include "velk/operations/RegistrationLists.h"

namespace Operations {

// Registers the first list and the two invalid-field status rules; once per process.
void RegisterOperations();
// Registers the flash and update operations, all disabled, together with the
// flash-error status rule; once per process.
void RegisterFlashOperations();
// Adds the flash-error status rule and answers true on the first call only.
bool RegisterFlashStatusRule();

using CreatorResolver = Common::shared_ptr<DeviceOperationCreatorBase> (*)(const std::string& className);
// Registers each row in order (its type's registry row first); a row whose
// class has no creator is skipped.
void RegisterRows(const std::vector<RegistrationRow>& rows, CreatorResolver resolve);

// Port-mode values for the current and pending mode numbers; a number above
// 2 gives the unknown value.
const char* GetPortModeValue(unsigned char mode);
const char* GetPendingPortModeValue(unsigned char mode);

}  // namespace Operations
