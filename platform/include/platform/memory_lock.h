// Locking pages in memory. The simulated machine never pages out, so a lock
// only checks its range.
#pragma once

#include "platform/types.h"

// FALSE with ERROR_INVALID_PARAMETER for a null address or an empty range.
BOOL VirtualLock(LPVOID address, SIZE_T size);
BOOL VirtualUnlock(LPVOID address, SIZE_T size);
