/*
 * Wraps a system condition variable. wait releases the caller's CommonMutex critical section while
 * sleeping and holds it again on return. signal wakes one waiter and broadcast wakes all. Each
 * returns 0; wait reports failure by throwing.
 */
#include "os_dep_windows/synchronization/CommonConditionVariable.h"

#include "os_dep_windows/synchronization/CommonMutex.h"
#include "platform/error.h"
#include "platform/types.h"

namespace {
const char* const kSourceFile = "..\\os_dep_windows\\synchronization\\commonConditionVariable";
}

CommonConditionVariable::CommonConditionVariable()
{
    InitializeConditionVariable(&native_);
}

int CommonConditionVariable::wait(CommonMutex* mutex)
{
    if (mutex == nullptr) {
        throw FailedWaitConditionVarException(kSourceFile, __LINE__) << "NULL Mutex Pointer";
    }
    // INFINITE means no timeout. Wakeups can be spurious, so callers recheck their condition in a
    // loop around wait.
    if (!SleepConditionVariableCS(&native_, mutex->nativeHandle(), INFINITE)) {
        throw FailedWaitConditionVarException(kSourceFile, __LINE__) << static_cast<uint32_t>(GetLastError());
    }
    return 0;
}

int CommonConditionVariable::signal()
{
    WakeConditionVariable(&native_);
    return 0;
}

int CommonConditionVariable::broadcast()
{
    WakeAllConditionVariable(&native_);
    return 0;
}
