// Critical sections, condition variables, events and waits.
//
// Every blocking call here is an acquiring call: on a killed thread it throws
// plat::ThreadAbandoned (see platform/thread.h). Release calls never throw.
#pragma once

#include "platform/types.h"

namespace plat::detail {
struct ThreadRecord;
}

// Recursive by owner. Needs no resources besides its own storage, so
// DeleteCriticalSection only checks it is free.
struct CRITICAL_SECTION {
    plat::detail::ThreadRecord* OwningThread;
    LONG RecursionCount;
    LONG WaiterCount;
    DWORD SpinCount;
};
using LPCRITICAL_SECTION = CRITICAL_SECTION*;
using PCRITICAL_SECTION = CRITICAL_SECTION*;

struct CONDITION_VARIABLE {
    void* Ptr;
};
using PCONDITION_VARIABLE = CONDITION_VARIABLE*;
#define CONDITION_VARIABLE_INIT {nullptr}

void InitializeCriticalSection(CRITICAL_SECTION* cs);
BOOL InitializeCriticalSectionAndSpinCount(CRITICAL_SECTION* cs, DWORD spinCount);
void EnterCriticalSection(CRITICAL_SECTION* cs);
BOOL TryEnterCriticalSection(CRITICAL_SECTION* cs);
void LeaveCriticalSection(CRITICAL_SECTION* cs);
void DeleteCriticalSection(CRITICAL_SECTION* cs);

void InitializeConditionVariable(CONDITION_VARIABLE* cv);
// Releases cs (all recursion levels), waits for a wake or the time-out, then
// takes cs back. FALSE with ERROR_TIMEOUT when the time-out passed.
BOOL SleepConditionVariableCS(CONDITION_VARIABLE* cv, CRITICAL_SECTION* cs, DWORD milliseconds);
void WakeConditionVariable(CONDITION_VARIABLE* cv);
void WakeAllConditionVariable(CONDITION_VARIABLE* cv);

HANDLE CreateEventW(LPSECURITY_ATTRIBUTES attributes, BOOL manualReset, BOOL initialState, LPCWSTR name);
HANDLE CreateEventA(LPSECURITY_ATTRIBUTES attributes, BOOL manualReset, BOOL initialState, LPCSTR name);
BOOL SetEvent(HANDLE event);
BOOL ResetEvent(HANDLE event);

// Waits on threads (signalled when ended) and events.
DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds);
DWORD WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds);

BOOL CloseHandle(HANDLE handle);
