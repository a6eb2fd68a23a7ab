// Threads, including the cooperative kill.
//
// TerminateThread marks a thread killed. From then on every lock, wait, sleep
// and thread start the thread makes through the stand-in throws
// plat::ThreadAbandoned. While an exception is already unwinding that thread,
// its lock and wait calls proceed normally and its thread starts fail with
// ERROR_OPERATION_ABORTED instead, so destructors run without a second throw.
// Its calls that reach a file or device (CreateFileW, ReadFile, WriteFile,
// SetFilePointerEx, SetEndOfFile, DeviceIoControl, ...) never throw: they fail
// with ERROR_OPERATION_ABORTED without touching the file or device, unwinding
// or not. The start routine catches the object and ends the thread.
//
// A destructor that locks or waits must catch everything around it: on a
// killed thread that leaves a scope normally, the object would otherwise leave
// a noexcept function and end the process. The stand-in's terminate handler
// then names the thread and its last stand-in call on stderr.
#pragma once

#include <cstdint>

#include "platform/abandon.h"
#include "platform/types.h"

using LPTHREAD_START_ROUTINE = DWORD (*)(LPVOID);

constexpr DWORD CREATE_SUSPENDED = 0x00000004u;
constexpr DWORD STILL_ACTIVE = 259;

HANDLE CreateThread(LPSECURITY_ATTRIBUTES attributes, SIZE_T stackSize, LPTHREAD_START_ROUTINE start,
                    LPVOID parameter, DWORD creationFlags, DWORD* threadId);
uintptr_t _beginthreadex(void* security, unsigned stackSize, unsigned (*start)(void*), void* argument,
                         unsigned initFlag, unsigned* threadId);
// Returns the previous suspend count, or (DWORD)-1 on failure.
DWORD ResumeThread(HANDLE thread);
BOOL TerminateThread(HANDLE thread, DWORD exitCode);
BOOL GetExitCodeThread(HANDLE thread, DWORD* exitCode);
DWORD GetCurrentThreadId();
// Pseudo handle of the calling thread.
HANDLE GetCurrentThread();
DWORD GetThreadId(HANDLE thread);
DWORD GetCurrentProcessId();
HANDLE GetCurrentProcess();

namespace plat {

// True when the calling thread was killed.
bool isCurrentThreadKilled();
// Throws plat::ThreadAbandoned when the calling thread was killed and no
// exception is already unwinding it.
void checkAbandoned();
// For I/O layers: true when the calling thread may touch a file or device;
// false, with ERROR_OPERATION_ABORTED as the last error, when it was killed
// (unwinding or not). Never throws.
bool mayPerformIo() noexcept;
// Number of killed threads that have not ended yet.
size_t abandonedThreadCount();

} // namespace plat
