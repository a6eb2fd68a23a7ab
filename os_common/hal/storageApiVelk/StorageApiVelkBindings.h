#pragma once

#include <string>
#include <vector>

#include "os_common/hal/storageApiInterface.h"

namespace hal {

// One identifier of the storage interface tied to a library text. A value
// binding makes the identifier hold the library's text; a name binding leaves
// it with its qualified text and lets the bridge translate it when it reads
// the attribute.
struct IdentifierBinding {
    std::string StorageApiInterface::*identifier;
    const char* symbol;         // "CtrlAttrSlot"
    const char* libraryText;    // "ATTR_NAME_SLOT"
    const char* constantName;   // the constant's qualified name, named when its text is empty
    bool valueBinding;
    bool checkConstant;         // false: an empty library text is not refused
};

// Every bound identifier, in binding order. Identifiers that are missing here
// keep their qualified texts.
const std::vector<IdentifierBinding>& identifierBindings();

// Refuses a binding with an empty side: the library text (when the binding
// checks it) or the identifier's current text. Throws
// StorageApiVelk::FailedInitializeLibraryException naming the empty side.
void checkIdentifierBinding(const IdentifierBinding& binding, const std::string& identifierText);

} // namespace hal
