/*
 * Emulates Windows critical sections, condition variables, events and handle waits on the
 * Scheduler: each operation here that touches shared state runs under the scheduler's mutex, and
 * blocking goes through Scheduler::wait with a predicate and wake keys, released by wakeAll or the
 * condition-waiter calls on the same key. A thread marked killed gets plat::ThreadAbandoned at
 * abandonable points. Objects reached through handles are referenced for the length of a call, and
 * one whose last reference is released is deleted only after the lock is dropped.
 */
#include "platform/sync.h"

#include <vector>

#include "platform/error.h"
#include "scheduler.h"

using plat::detail::Object;
using plat::detail::noteCall;
using plat::detail::Scheduler;
using plat::detail::ThreadRecord;

namespace {

// A kernel event; waits test signaled and call consume on the events that satisfy them.
struct Event : Object {
    Event(bool manual, bool state) : Object(Kind::Event), manualReset(manual), state(state) {}
    bool signaled() const override { return state; }
    // An auto-reset event is cleared by the wait it satisfies, so each SetEvent releases one
    // waiter; a manual-reset event stays set.
    void consume() override {
        if (!manualReset) {
            state = false;
        }
    }
    bool waitable() const override { return true; }

    bool manualReset;
    bool state;
};

// Takes cs for self once it is free or already self's. Lock held.
void acquire(Scheduler& s, Scheduler::Lock& lock, ThreadRecord* self, CRITICAL_SECTION* cs, bool abandonable) {
    if (cs->OwningThread != self) {
        // Counted as a waiter for the whole wait, including a wait that ends by exception.
        ++cs->WaiterCount;
        try {
            const void* key = cs;
            // The key cs matches the wakeAll(cs) made when the section is given up, and the
            // predicate lets a woken thread take it only if no other thread got there first.
            s.wait(lock, self, &key, 1, INFINITE, abandonable, [&] { return cs->OwningThread == nullptr; });
        } catch (...) {
            --cs->WaiterCount;
            throw;
        }
        --cs->WaiterCount;
        cs->OwningThread = self;
        // Reset before the increment below, so a new owner starts at a count of 1.
        cs->RecursionCount = 0;
    } else if (abandonable && self->killed.load() && !Scheduler::unwinding()) {
        throw plat::ThreadAbandoned{};
    }
    ++cs->RecursionCount;
}

// Gives cs up entirely; returns the recursion count it had. Lock held.
LONG releaseAll(Scheduler& s, CRITICAL_SECTION* cs) {
    // The returned count lets the caller restore the same depth later.
    const LONG count = cs->RecursionCount;
    cs->RecursionCount = 0;
    cs->OwningThread = nullptr;
    s.wakeAll(cs);
    return count;
}

} // namespace

namespace plat::detail {

void enterEvenIfKilled(CRITICAL_SECTION* cs) {
    noteCall("EnterCriticalSection");
    Scheduler& s = Scheduler::instance();
    Scheduler::Lock lock(s.mutex());
    // Non-abandonable, so a killed thread can still take the section.
    acquire(s, lock, s.self(lock), cs, false);
}

} // namespace plat::detail

void InitializeCriticalSection(CRITICAL_SECTION* cs) {
    cs->OwningThread = nullptr;
    cs->RecursionCount = 0;
    cs->WaiterCount = 0;
    cs->SpinCount = 0;
}

BOOL InitializeCriticalSectionAndSpinCount(CRITICAL_SECTION* cs, DWORD spinCount) {
    InitializeCriticalSection(cs);
    cs->SpinCount = spinCount;
    return TRUE;
}

void EnterCriticalSection(CRITICAL_SECTION* cs) {
    noteCall(__func__);
    Scheduler& s = Scheduler::instance();
    Scheduler::Lock lock(s.mutex());
    acquire(s, lock, s.self(lock), cs, true);
}

BOOL TryEnterCriticalSection(CRITICAL_SECTION* cs) {
    noteCall(__func__);
    Scheduler& s = Scheduler::instance();
    Scheduler::Lock lock(s.mutex());
    ThreadRecord* self = s.self(lock);
    // Never waits: a section held by another thread gives FALSE at once, while the owner just
    // nests one level deeper.
    if (self->killed.load() && !Scheduler::unwinding()) {
        throw plat::ThreadAbandoned{};
    }
    if (cs->OwningThread != nullptr && cs->OwningThread != self) {
        return FALSE;
    }
    cs->OwningThread = self;
    ++cs->RecursionCount;
    return TRUE;
}

void LeaveCriticalSection(CRITICAL_SECTION* cs) {
    noteCall(__func__);
    Scheduler& s = Scheduler::instance();
    Scheduler::Lock lock(s.mutex());
    // A leave by a thread that does not own the section changes nothing.
    if (cs->OwningThread == nullptr || cs->OwningThread != Scheduler::current()) {
        return;
    }
    // Example: entered twice, the first leave brings the count to 1 and keeps ownership; the
    // second frees the section and wakes all waiters, which recheck and one takes it.
    if (--cs->RecursionCount == 0) {
        cs->OwningThread = nullptr;
        s.wakeAll(cs);
    }
}

void DeleteCriticalSection(CRITICAL_SECTION* cs) {
    Scheduler& s = Scheduler::instance();
    Scheduler::Lock lock(s.mutex());
    // WaiterCount is left as it is.
    cs->OwningThread = nullptr;
    cs->RecursionCount = 0;
}

void InitializeConditionVariable(CONDITION_VARIABLE* cv) { cv->Ptr = nullptr; }

BOOL SleepConditionVariableCS(CONDITION_VARIABLE* cv, CRITICAL_SECTION* cs, DWORD milliseconds) {
    noteCall(__func__);
    Scheduler& s = Scheduler::instance();
    Scheduler::Lock lock(s.mutex());
    ThreadRecord* self = s.self(lock);
    if (self->killed.load() && !Scheduler::unwinding()) {
        throw plat::ThreadAbandoned{};
    }
    if (cs->OwningThread != self) {
        SetLastError(ERROR_NOT_OWNER);
        return FALSE;
    }
    // Example: a section entered twice gives depth 2, and after the wait it is held again at depth
    // 2 so the caller's two leaves still balance.
    const LONG depth = releaseAll(s, cs);
    // Cleared before waiting so only a wake after this point counts.
    self->cvSignaled = false;
    bool woken = false;
    try {
        const void* key = cv;
        woken = s.wait(lock, self, &key, 1, milliseconds, true, [&] { return self->cvSignaled; });
    } catch (...) {
        // Killed while waiting. A wake meant for one waiter goes on to the
        // next, as it would had the thread already gone. Then take the
        // section back so the caller's scoped unlock on the way out is balanced.
        if (self->cvSignaled) {
            self->cvSignaled = false;
            s.wakeOneConditionWaiter(cv);
        }
        acquire(s, lock, self, cs, false);
        cs->RecursionCount = depth;
        throw;
    }
    self->cvSignaled = false;
    // The section is taken back whether the wait was woken or timed out, and non-abandonably, so
    // the caller always returns holding it.
    acquire(s, lock, self, cs, false);
    cs->RecursionCount = depth;
    // A timeout returns FALSE with ERROR_TIMEOUT, but still with the section held.
    if (!woken) {
        SetLastError(ERROR_TIMEOUT);
        return FALSE;
    }
    return TRUE;
}

void WakeConditionVariable(CONDITION_VARIABLE* cv) {
    noteCall(__func__);
    Scheduler& s = Scheduler::instance();
    Scheduler::Lock lock(s.mutex());
    s.wakeOneConditionWaiter(cv);
}

void WakeAllConditionVariable(CONDITION_VARIABLE* cv) {
    noteCall(__func__);
    Scheduler& s = Scheduler::instance();
    Scheduler::Lock lock(s.mutex());
    s.wakeAllConditionWaiters(cv);
}

HANDLE CreateEventW(LPSECURITY_ATTRIBUTES, BOOL manualReset, BOOL initialState, LPCWSTR) {
    noteCall(__func__);
    Scheduler& s = Scheduler::instance();
    Scheduler::Lock lock(s.mutex());
    // The name is ignored; each call makes a new, unnamed event.
    return s.addHandle(new Event(manualReset != FALSE, initialState != FALSE));
}

HANDLE CreateEventA(LPSECURITY_ATTRIBUTES attributes, BOOL manualReset, BOOL initialState, LPCSTR) {
    // The name is neither converted nor passed on.
    return CreateEventW(attributes, manualReset, initialState, nullptr);
}

namespace {

BOOL setEventState(HANDLE handle, bool state) {
    Scheduler& s = Scheduler::instance();
    Object* dead = nullptr;
    {
        Scheduler::Lock lock(s.mutex());
        // reference gives null for a handle that is not valid and otherwise holds the object for
        // this call; release returns the object to delete when that was its last reference.
        Object* object = s.reference(lock, handle);
        if (object == nullptr || object->kind != Object::Kind::Event) {
            dead = s.release(object);
            lock.unlock();
            delete dead;
            SetLastError(ERROR_INVALID_HANDLE);
            return FALSE;
        }
        static_cast<Event*>(object)->state = state;
        if (state) {
            // All waiters are woken and recheck; for an auto-reset event the first whose wait
            // succeeds consumes it. ResetEvent wakes no one.
            s.wakeAll(object);
        }
        dead = s.release(object);
    }
    delete dead;
    return TRUE;
}

} // namespace

BOOL SetEvent(HANDLE event) {
    noteCall(__func__);
    return setEventState(event, true);
}

BOOL ResetEvent(HANDLE event) {
    noteCall(__func__);
    return setEventState(event, false);
}

namespace {

DWORD waitForObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds) {
    // An empty set, more than MAXIMUM_WAIT_OBJECTS handles, or no array fails before any handle is
    // referenced.
    if (count == 0 || count > MAXIMUM_WAIT_OBJECTS || handles == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return WAIT_FAILED;
    }
    Scheduler& s = Scheduler::instance();
    std::vector<Object*> objects;
    std::vector<Object*> dead;
    DWORD result = WAIT_FAILED;
    {
        Scheduler::Lock lock(s.mutex());
        ThreadRecord* self = s.self(lock);
        bool valid = true;
        for (DWORD i = 0; i < count; ++i) {
            Object* object = s.reference(lock, handles[i]);
            if (object == nullptr) {
                valid = false;
                break;
            }
            objects.push_back(object);
            // Pushed before the check so the non-waitable object is released with the rest.
            if (!object->waitable()) {
                valid = false;
                break;
            }
        }
        if (valid) {
            auto ready = [&]() -> bool {
                // All-or-nothing: nothing is consumed unless every object is signaled, so a partly
                // signaled set never clears an auto-reset event.
                if (waitAll) {
                    for (Object* o : objects) {
                        if (!o->signaled()) {
                            return false;
                        }
                    }
                    for (Object* o : objects) {
                        o->consume();
                    }
                    result = WAIT_OBJECT_0;
                    return true;
                }
                // The lowest signaled index wins: with objects 1 and 2 signaled, only object 1 is
                // consumed and WAIT_OBJECT_0 + 1 is returned.
                for (DWORD i = 0; i < objects.size(); ++i) {
                    if (objects[i]->signaled()) {
                        objects[i]->consume();
                        result = WAIT_OBJECT_0 + i;
                        return true;
                    }
                }
                return false;
            };
            try {
                std::vector<const void*> keys(objects.begin(), objects.end());
                // ready sets result when the wait succeeds; false here means the time ran out.
                if (!s.wait(lock, self, keys.data(), keys.size(), milliseconds, true, ready)) {
                    result = WAIT_TIMEOUT;
                }
            } catch (...) {
                // The references are dropped and dead objects deleted after unlocking before the
                // exception goes on, so an abandoned wait holds nothing.
                for (Object* o : objects) {
                    if (Object* d = s.release(o)) {
                        dead.push_back(d);
                    }
                }
                lock.unlock();
                for (Object* d : dead) {
                    delete d;
                }
                throw;
            }
        } else {
            SetLastError(ERROR_INVALID_HANDLE);
        }
        for (Object* o : objects) {
            if (Object* d = s.release(o)) {
                dead.push_back(d);
            }
        }
    }
    for (Object* d : dead) {
        delete d;
    }
    return result;
}

} // namespace

DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds) {
    noteCall(__func__);
    return waitForObjects(1, &handle, FALSE, milliseconds);
}

DWORD WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds) {
    noteCall(__func__);
    return waitForObjects(count, handles, waitAll, milliseconds);
}

BOOL CloseHandle(HANDLE handle) {
    noteCall(__func__);
    Scheduler& s = Scheduler::instance();
    Object* dead = nullptr;
    bool valid = false;
    {
        Scheduler::Lock lock(s.mutex());
        // closeHandle reports whether the handle was valid and returns any object to delete, which
        // is deleted after the lock is released.
        dead = s.closeHandle(handle, &valid);
    }
    delete dead;
    if (!valid) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return TRUE;
}
