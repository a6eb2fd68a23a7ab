/*
 * Runs one function on a new thread. _beginthreadex creates it suspended, so the handle and id are
 * stored before the function can run; then it is resumed. join waits for the thread and kill
 * terminates it. Both close the handle and null it, so a second join or kill throws. Each failure
 * becomes an exception, mostly carrying the system's last error code.
 */
#include "os_dep_windows/threads/CommonThread.h"

#include "platform/error.h"
#include "platform/sync.h"
#include "platform/thread.h"

namespace {
const char* const kSourceFile = "..\\os_dep_windows\\threads\\commonThread";
}

DWORD CommonThread::start(ThreadFunction function, void* argument)
{
    if (function == nullptr) {
        throw FailedCreateThreadException(kSourceFile, __LINE__) << "Null Function Pointer";
    }
    unsigned threadId = 0;
    // _beginthreadex returns 0 on failure, which shows up as a null handle_ in the check below.
    const uintptr_t created = _beginthreadex(nullptr, 0, function, argument, CREATE_SUSPENDED, &threadId);
    handle_ = reinterpret_cast<HANDLE>(created);
    id_ = threadId;
    if (handle_ == nullptr) {
        throw FailedCreateThreadException(kSourceFile, __LINE__)
            << "Exit with exit code " << static_cast<uint32_t>(GetLastError());
    }
    // ResumeThread returns the previous suspend count: 1 for a thread created suspended, and
    // (DWORD)-1 on failure.
    const DWORD previousCount = ResumeThread(handle_);
    if (previousCount == static_cast<DWORD>(-1)) {
        throw FailedCreateThreadException(kSourceFile, __LINE__) << "Failed when resuming new suspended thread";
    }
    return previousCount;
}

int CommonThread::join()
{
    if (handle_ == nullptr) {
        // Never started, or already joined or killed: there is nothing to wait for.
        SetLastError(ERROR_INVALID_HANDLE);
        throw FailedJoinThreadException(kSourceFile, __LINE__)
            << "Exit with exit code " << static_cast<uint32_t>(ERROR_INVALID_HANDLE);
    }
    if (WaitForSingleObject(handle_, INFINITE) == WAIT_FAILED) {
        throw FailedJoinThreadException(kSourceFile, __LINE__)
            << "Exit with exit code " << static_cast<uint32_t>(GetLastError());
    }
    CloseHandle(handle_);
    handle_ = nullptr;
    // Any nonzero value means success; callers should not rely on it being exactly 1.
    return 1;
}

int CommonThread::kill()
{
    if (handle_ == nullptr || !TerminateThread(handle_, 0)) {
        throw FailedKillThreadException(kSourceFile, __LINE__);
    }
    CloseHandle(handle_);
    handle_ = nullptr;
    return 1;
}

uint32_t CommonThread::currentId()
{
    return GetCurrentThreadId();
}
