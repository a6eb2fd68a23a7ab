// Temporary file names.
#pragma once

#include "platform/types.h"

// Writes "<path>\<first three characters of prefix><hex of unique>.TMP" into
// buffer (MAX_PATH characters). A non-zero unique (its low 16 bits) only
// names the file; with 0 the first free number from a time-based start is
// taken and the empty file is created. Returns the number used; 0 with the
// last error when the folder is missing or the name does not fit.
UINT GetTempFileNameW(LPCWSTR path, LPCWSTR prefix, UINT unique, LPWSTR buffer);
