#pragma once

#include "platform/module.h"
#include "platform/types.h"

// Stores the module whose folder GetModuleDirectory answers (none: the
// process's executable).
void SetModuleInstance(HMODULE module);
// Writes the folder of the stored module's file, without the trailing
// backslash, into buffer (size characters, always terminated); always 1.
int GetModuleDirectory(WCHAR* buffer, DWORD size);
