// The profile (INI file) API over the simulated machine's files.
#pragma once

#include "platform/types.h"

// The "[name]" section names of the file, each followed by a zero and the
// list by a second one. Answers the characters written without the last
// zero; a list that does not fit is cut and answers size - 2. A
// file that cannot be read gives an empty list.
DWORD GetPrivateProfileSectionNamesW(LPWSTR buffer, DWORD size, LPCWSTR fileName);
