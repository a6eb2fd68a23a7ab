// Threads, including the cooperative kill.
//
// TerminateThread marks a thread killed. From then on every acquiring call the
// thread makes into the stand-in (lock, wait, sleep, file and device I/O,
// thread start) throws plat::ThreadAbandoned. While an exception is already
// unwinding that thread, its lock and wait calls proceed normally, and its
// I/O and thread starts fail with ERROR_OPERATION_ABORTED instead, so
// destructors run without a second throw. The start routine catches the
// object and ends the thread.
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
// For I/O layers: false when the calling thread was killed and is unwinding
// (the I/O must then fail with ERROR_OPERATION_ABORTED); throws when it was
// killed and is not unwinding; true otherwise.
bool mayPerformIo();
// Number of killed threads that have not ended yet.
size_t abandonedThreadCount();

} // namespace plat
