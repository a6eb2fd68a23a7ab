/*
 * VirtualLock and VirtualUnlock only validate their arguments: a null address or zero size fails
 * with ERROR_INVALID_PARAMETER, and any other range succeeds.
 */
#include "platform/memory_lock.h"

#include "platform/error.h"

namespace {

BOOL checkRange(LPVOID address, SIZE_T size) {
    if (address == nullptr || size == 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return TRUE;
}

} // namespace

BOOL VirtualLock(LPVOID address, SIZE_T size) { return checkRange(address, size); }

BOOL VirtualUnlock(LPVOID address, SIZE_T size) { return checkRange(address, size); }
