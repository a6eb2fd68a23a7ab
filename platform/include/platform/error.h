// Last error of the calling thread.
#pragma once

#include "platform/types.h"

DWORD GetLastError();
void SetLastError(DWORD code);
