/*
 * Implements thread handles over the scheduler. Creation hands a new ThreadRecord to the
 * scheduler; every other handle call looks the record up under the scheduler mutex through
 * ThreadRef. Termination only marks a thread killed and wakes it if it is suspended or blocked.
 * The killed thread itself notices through isCurrentThreadKilled, checkAbandoned or mayPerformIo.
 * The current-thread and current-process handles are fixed pseudo-values that are never looked up.
 */
#include "platform/thread.h"

#include <unistd.h>

#include "platform/error.h"
#include "scheduler.h"

using plat::detail::noteCall;
using plat::detail::Object;
using plat::detail::Scheduler;
using plat::detail::ThreadRecord;

namespace {

// The thread record behind a handle, with a reference the caller drops
// through done().
struct ThreadRef {
    Scheduler& s = Scheduler::instance();
    // The mutex is held for the ref's whole life, so the record stays in place while a caller
    // reads or changes it.
    Scheduler::Lock lock{s.mutex()};
    ThreadRecord* record = nullptr;
    Object* object = nullptr;

    explicit ThreadRef(HANDLE handle) {
        // The reference is kept even when the object is not a thread, so the destructor's release
        // stays balanced; record stays null in that case.
        object = s.reference(lock, handle);
        if (object != nullptr && object->kind == Object::Kind::Thread) {
            record = static_cast<ThreadRecord*>(object);
        }
    }
    ~ThreadRef() {
        // Whatever release hands back is deleted only after the mutex is dropped.
        Object* dead = s.release(object);
        lock.unlock();
        delete dead;
    }
    ThreadRef(const ThreadRef&) = delete;
    ThreadRef& operator=(const ThreadRef&) = delete;
};

} // namespace

HANDLE CreateThread(LPSECURITY_ATTRIBUTES, SIZE_T, LPTHREAD_START_ROUTINE start, LPVOID parameter,
                    DWORD creationFlags, DWORD* threadId) {
    noteCall(__func__);
    if (start == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto* record = new ThreadRecord;
    record->start = start;
    record->argument = parameter;
    // CREATE_SUSPENDED is the only creation flag read.
    return Scheduler::instance().createThread(record, threadId, (creationFlags & CREATE_SUSPENDED) != 0);
}

uintptr_t _beginthreadex(void*, unsigned, unsigned (*start)(void*), void* argument, unsigned initFlag,
                         unsigned* threadId) {
    noteCall(__func__);
    if (start == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    auto* record = new ThreadRecord;
    record->startCrt = start;
    record->argument = argument;
    DWORD id = 0;
    HANDLE handle = Scheduler::instance().createThread(record, &id, (initFlag & CREATE_SUSPENDED) != 0);
    // threadId is written only when a handle was made; failure returns 0.
    if (handle != nullptr && threadId != nullptr) {
        *threadId = id;
    }
    return reinterpret_cast<uintptr_t>(handle);
}

DWORD ResumeThread(HANDLE thread) {
    noteCall(__func__);
    ThreadRef ref(thread);
    if (ref.record == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return static_cast<DWORD>(-1);
    }
    ThreadRecord* t = ref.record;
    const DWORD previous = static_cast<DWORD>(t->suspendCount);
    // Returns the count before the call. At 2 it returns 2 and leaves 1; only the step to 0 starts
    // the thread, and at 0 it returns 0 and changes nothing.
    if (t->suspendCount > 0 && --t->suspendCount == 0) {
        ref.s.wakeStarted(t);
    }
    return previous;
}

BOOL TerminateThread(HANDLE thread, DWORD exitCode) {
    noteCall(__func__);
    ThreadRef ref(thread);
    if (ref.record == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    ThreadRecord* t = ref.record;
    // Terminating a finished or already killed thread succeeds without change and keeps the first
    // kill code.
    if (t->done || t->killed.load()) {
        return TRUE;
    }
    t->killCode = exitCode;
    t->killed.store(true);
    if (t->suspendCount > 0) {
        // Never ran: let it reach its start routine, which ends it at once.
        t->suspendCount = 0;
        ref.s.wakeStarted(t);
    } else if (t->blocked) {
        // A running thread is not woken; it sees the flag at its next check.
        ref.s.wake(t);
    }
    return TRUE;
}

BOOL GetExitCodeThread(HANDLE thread, DWORD* exitCode) {
    noteCall(__func__);
    ThreadRef ref(thread);
    if (ref.record == nullptr || exitCode == nullptr) {
        SetLastError(ref.record == nullptr ? ERROR_INVALID_HANDLE : ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *exitCode = ref.record->done ? ref.record->exitCode : STILL_ACTIVE;
    return TRUE;
}

DWORD GetCurrentThreadId() { return Scheduler::currentId(); }

// A fixed value of -2, never registered with the scheduler.
HANDLE GetCurrentThread() { return reinterpret_cast<HANDLE>(static_cast<intptr_t>(-2)); }

DWORD GetThreadId(HANDLE thread) {
    ThreadRef ref(thread);
    if (ref.record == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    return ref.record->id;
}

DWORD GetCurrentProcessId() { return static_cast<DWORD>(::getpid()); }

// A fixed value of -1, never registered with the scheduler.
HANDLE GetCurrentProcess() { return reinterpret_cast<HANDLE>(static_cast<intptr_t>(-1)); }

namespace plat {

bool isCurrentThreadKilled() {
    // A thread the scheduler has no record for (current() is null) never counts as killed.
    ThreadRecord* self = Scheduler::current();
    return self != nullptr && self->killed.load();
}

void checkAbandoned() {
    // No throw happens while Scheduler::unwinding() reports true.
    if (isCurrentThreadKilled() && !Scheduler::unwinding()) {
        throw ThreadAbandoned{};
    }
}

bool mayPerformIo() noexcept {
    if (!isCurrentThreadKilled()) {
        return true;
    }
    // Leaves ERROR_OPERATION_ABORTED and answers false so that an I/O call gives up.
    detail::setLastErrorInternal(ERROR_OPERATION_ABORTED);
    return false;
}

size_t abandonedThreadCount() { return Scheduler::instance().abandonedCount(); }

} // namespace plat
