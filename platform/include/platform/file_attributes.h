// Setting a file's attributes.
#pragma once

#include "platform/types.h"

// The simulated drives keep no attributes beyond a file's being a
// directory: the call succeeds for an existing file or directory and fails
// with the path's error otherwise.
BOOL SetFileAttributesW(LPCWSTR path, DWORD attributes);
