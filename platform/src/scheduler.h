// Threads known to the stand-in, kernel objects behind handles, and the one
// place where threads block. Every blocking call parks the calling thread
// here, so the virtual clock can tell when all known threads are idle and a
// killed thread can be woken to throw.
//
// While virtual time is in use a watchdog ends the process when nothing has
// moved (no stand-in call other than clock reads and Sleep(0), no park, wake
// or move of the clock) for 20 s of real time, listing every known thread,
// what it is doing and its last stand-in call.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <map>
#include <mutex>
#include <unordered_map>
#include <unordered_set>

#include "platform/abandon.h"
#include "platform/sync.h"
#include "platform/thread.h"
#include "platform/types.h"

namespace plat::detail {

constexpr uint64_t kNever = UINT64_MAX;

// A kernel object reachable through handles. Reference counted under the
// scheduler lock; destroyed when the last reference goes.
struct Object {
    enum class Kind { Thread, Event, File, Find, DeviceObject };
    explicit Object(Kind k) : kind(k) {}
    virtual ~Object() = default;
    // Signalled state for waits (threads and events); consume() takes an
    // auto-reset event's signal.
    virtual bool signaled() const { return false; }
    virtual void consume() {}
    virtual bool waitable() const { return false; }

    const Kind kind;
    int refs = 1;
};

struct ThreadRecord : Object {
    ThreadRecord() : Object(Kind::Thread) {}
    bool signaled() const override { return done; }
    bool waitable() const override { return true; }

    DWORD id = 0;
    // Rank among threads woken at the same instant of virtual time (lower
    // first): see Scheduler::advanceIfIdle.
    uint64_t wakeRank = 0;
    bool foreign = false;      // not created through the stand-in
    std::condition_variable cv;
    std::atomic<bool> killed{false};
    // The stand-in call the thread made last (a static name), for reports.
    std::atomic<const char*> lastCall{nullptr};
    bool blocked = false;      // parked in the scheduler
    bool wakePending = false;  // woken and already counted runnable again
    bool cvSignaled = false;   // woken by a condition variable
    uint64_t deadline = kNever;
    int suspendCount = 0;
    bool done = false;
    DWORD exitCode = STILL_ACTIVE;
    DWORD killCode = 0;
    DWORD (*start)(void*) = nullptr;
    unsigned (*startCrt)(void*) = nullptr;
    void* argument = nullptr;
};

class Scheduler {
public:
    using Lock = std::unique_lock<std::mutex>;

    static Scheduler& instance();

    std::mutex& mutex() { return mutex_; }

    // The calling thread's record, registering a thread that was not created
    // through the stand-in (it then counts as known and runnable). Lock held.
    ThreadRecord* self(Lock& lock);
    // The calling thread's record if it has one (no registration).
    static ThreadRecord* current();
    static DWORD currentId();

    // Clock in microseconds.
    uint64_t nowUs() const;
    bool virtualMode() const { return virtual_.load(); }
    void setVirtual(bool on);
    void advance(uint64_t us);

    // Parks the calling thread until pred() holds (true) or the time-out
    // passes (false). With abandonable, a killed thread that is not already
    // unwinding throws ThreadAbandoned. keys name the objects whose state
    // changes wake it (see wakeAll).
    template <class Pred>
    bool wait(Lock& lock, ThreadRecord* self, const void* const* keys, size_t keyCount, DWORD timeoutMs,
              bool abandonable, Pred pred);
    // Wakes every thread parked on key.
    void wakeAll(const void* key);
    // Wakes the first parked thread on a condition variable that was not
    // signalled yet, or all of them.
    void wakeOneConditionWaiter(const void* key);
    void wakeAllConditionWaiters(const void* key);
    void wake(ThreadRecord* t);
    // A thread that only polls (Sleep(0)) counts as idle for that instant:
    // when every other known thread is blocked or sleeping, virtual time
    // moves to the earliest wake-up, so a polling loop cannot hold time
    // still. The caller stays runnable.
    void yieldIdle(Lock& lock);
    // Lets a created thread that is no longer suspended run. Lock held.
    void wakeStarted(ThreadRecord* t);

    // Handles.
    HANDLE addHandle(Object* object);
    // The object of a handle with one more reference, or null
    // (ERROR_INVALID_HANDLE). GetCurrentThread's pseudo handle is resolved.
    Object* reference(Lock& lock, HANDLE handle);
    // Drops a reference; returns the object when it must be deleted (the
    // caller deletes it after releasing the lock).
    Object* release(Object* object);
    Object* closeHandle(HANDLE handle, bool* valid);

    // Threads.
    HANDLE createThread(ThreadRecord* record, DWORD* threadId, bool suspended);
    void threadMain(ThreadRecord* record);
    void unregisterForeign(ThreadRecord* record);
    size_t abandonedCount();

    static bool unwinding() { return std::uncaught_exceptions() > 0; }

    // Real time without progress after which the watchdog ends the process
    // (see startWatchdog).
    void setWatchdogLimit(uint32_t milliseconds) { watchdogLimitMs_.store(milliseconds); }

private:
    Scheduler();
    void park(Lock& lock, ThreadRecord* self, const void* const* keys, size_t keyCount, uint64_t deadline);
    void advanceIfIdle();
    void startWatchdog();
    void watch();
    [[noreturn]] void reportStallAndEnd(uint32_t limitMs);

    std::mutex mutex_;
    std::unordered_set<ThreadRecord*> threads_;
    std::multimap<const void*, ThreadRecord*> waiters_;
    std::unordered_map<uintptr_t, Object*> handles_;
    uintptr_t nextHandle_ = 0x100;
    int runnable_ = 0;
    uint64_t nextCreatedRank_ = 0;
    uint64_t nextForeignRank_ = uint64_t{1} << 62;
    pid_t watchdogPid_ = 0;  // the process whose watchdog runs
    std::atomic<uint32_t> watchdogLimitMs_{20000};
    std::atomic<bool> virtual_{false};
    std::atomic<uint64_t> virtualNowUs_{0};
    std::atomic<int64_t> realOffsetUs_{0};
};

template <class Pred>
bool Scheduler::wait(Lock& lock, ThreadRecord* self, const void* const* keys, size_t keyCount, DWORD timeoutMs,
                     bool abandonable, Pred pred) {
    const uint64_t deadline =
        timeoutMs == INFINITE ? kNever : nowUs() + static_cast<uint64_t>(timeoutMs) * 1000u;
    for (;;) {
        if (abandonable && self->killed.load() && !unwinding()) {
            throw ThreadAbandoned{};
        }
        if (pred()) {
            return true;
        }
        if (deadline != kNever && nowUs() >= deadline) {
            return false;
        }
        park(lock, self, keys, keyCount, deadline);
    }
}

// The object behind a handle, held for the lifetime of this reference
// (without the scheduler lock). Empty when the handle is not of that kind.
class ObjectRef {
public:
    ObjectRef(HANDLE handle, Object::Kind kind);
    ~ObjectRef();
    ObjectRef(const ObjectRef&) = delete;
    ObjectRef& operator=(const ObjectRef&) = delete;

    explicit operator bool() const { return object_ != nullptr; }
    template <class T>
    T* as() const {
        return static_cast<T*>(object_);
    }

private:
    Object* object_ = nullptr;
};

void setLastErrorInternal(DWORD code);

// Records the stand-in call the calling thread is making (name: a string
// with static storage, such as __func__), for the watchdog and the terminate
// handler, and counts it as progress. Cheap: two stores and one counter.
void noteCall(const char* name);
// The same for a call that only reads state (a clock read, Sleep(0)): a
// thread that does nothing else makes no progress.
void notePoll(const char* name);

// Takes a critical section also on a killed thread, for the stand-in's own
// locks around calls that must not throw (module look-ups and unloads).
void enterEvenIfKilled(CRITICAL_SECTION* cs);

} // namespace plat::detail
