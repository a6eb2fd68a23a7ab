// Run-time library temporary names.
#pragma once

#include "platform/types.h"

// A name "<dir>\<prefix><number>" of no existing file in the directory,
// allocated with malloc (the caller frees it); the file is not created.
// Null with errno ENOENT when the directory does not exist.
WCHAR* _wtempnam(const WCHAR* dir, const WCHAR* prefix);
