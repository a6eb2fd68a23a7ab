/*
 * Forwards each operation to the critical section held in the base. tryLock turns the system's
 * boolean into 0 or 1.
 */
#include "os_dep_windows/synchronization/CommonMutex.h"

void CommonMutex::lock()
{
    EnterCriticalSection(&native_);
}

void CommonMutex::unlock()
{
    LeaveCriticalSection(&native_);
}

int CommonMutex::tryLock()
{
    return TryEnterCriticalSection(&native_) ? 0 : 1;
}

CRITICAL_SECTION* CommonMutex::nativeHandle()
{
    return &native_;
}
