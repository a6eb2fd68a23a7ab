/*
 * Schedules the simulated threads. Each thread known to the scheduler has a ThreadRecord, and
 * runnable_ counts the known threads that are not parked. Threads park in park() under mutex_ on
 * one or more wait keys with an optional deadline. They are woken through wake(), either by the
 * wakeAll-style calls on those keys or by time. With virtual time on, each time runnable_ reaches
 * zero, advanceIfIdle moves the clock to the earliest deadline and wakes exactly one thread, so
 * timed runs repeat in the same order. Threads not created here get a record when they first need
 * one and lose it at their exit, while a detached watchdog aborts with a per-thread report when
 * nothing moves under virtual time.
 */
#include "scheduler.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

namespace plat::detail {
namespace {

// The record of the calling thread, if it has one.
thread_local ThreadRecord* tlSelf = nullptr;
// The id of a thread that has no record yet, drawn once and then kept.
thread_local DWORD tlId = 0;
// The calling thread's last stand-in call, also before it has a record.
thread_local const char* tlLastCall = nullptr;
// Ids start at 1000 and step by 4; created threads and threads registered later share this
// counter.
std::atomic<DWORD> nextThreadId{1000};
// Counts stand-in calls, parks, wakes and moves of virtual time: the
// watchdog ends the process when it stands still for too long.
std::atomic<uint64_t> progress{0};

void bumpProgress() { progress.fetch_add(1, std::memory_order_relaxed); }

// The handle value that reference() maps to the calling thread's own record; it is never entered
// in handles_.
HANDLE const kCurrentThreadPseudoHandle = reinterpret_cast<HANDLE>(static_cast<intptr_t>(-2));

uint64_t steadyUs() {
    using namespace std::chrono;
    return static_cast<uint64_t>(duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count());
}

// Ends the registration of a thread that was not created through the
// stand-in when that thread ends.
struct ForeignRegistration {
    ThreadRecord* record = nullptr;
    // Runs when the thread's thread_local objects are destroyed at its exit; record is set only by
    // self().
    ~ForeignRegistration() {
        if (record != nullptr) {
            Scheduler::instance().unregisterForeign(record);
        }
    }
};
thread_local ForeignRegistration tlForeign;

// When the thread-abandoned object leaves a noexcept function (a destructor
// that locks or waits on a killed thread) or a thread's routine, the process
// ends: name the thread and its last stand-in call so the culprit is found at
// once, then let the previous handler report as usual.
std::terminate_handler previousTerminate = nullptr;

void onTerminate() {
    // The pending exception is rethrown only to test its type; any other exception falls through
    // silently to the previous handler.
    if (std::exception_ptr e = std::current_exception()) {
        try {
            std::rethrow_exception(e);
        } catch (const ThreadAbandoned&) {
            std::fprintf(stderr,
                         "ostrel stand-in: the thread-abandoned object ended the process on thread %u "
                         "(last stand-in call: %s); code that locks or waits in a destructor must catch "
                         "everything around it\n",
                         static_cast<unsigned>(Scheduler::currentId()), tlLastCall != nullptr ? tlLastCall : "none");
        } catch (...) {
        }
    }
    if (previousTerminate != nullptr) {
        previousTerminate();
    }
    // Reached only if there is no previous handler, or if it returned.
    std::abort();
}

struct TerminateHandlerInstaller {
    // Installed during static initialisation; the earlier handler is kept so it can be chained to.
    TerminateHandlerInstaller() { previousTerminate = std::set_terminate(onTerminate); }
} terminateHandlerInstaller;

} // namespace

void noteCall(const char* name) {
    // Unlike notePoll alone, a call also counts as progress for the watchdog.
    notePoll(name);
    bumpProgress();
}

void notePoll(const char* name) {
    tlLastCall = name;
    // Before registration only the thread-local copy exists; self() later copies it into the new
    // record.
    if (tlSelf != nullptr) {
        tlSelf->lastCall.store(name, std::memory_order_relaxed);
    }
}

Scheduler::Scheduler() = default;

Scheduler& Scheduler::instance() {
    // Never destroyed: abandoned threads may still use it while the process ends.
    static Scheduler* scheduler = new Scheduler;
    return *scheduler;
}

ThreadRecord* Scheduler::current() { return tlSelf; }

DWORD Scheduler::currentId() {
    if (tlSelf != nullptr) {
        return tlSelf->id;
    }
    // An unregistered thread keeps its first id, so a record made later by self() reuses the same
    // id.
    if (tlId == 0) {
        tlId = nextThreadId.fetch_add(4);
    }
    return tlId;
}

// The Lock parameter shows that mutex_ must be held. A thread registered here counts as runnable
// at once and takes its rank from nextForeignRank_, a counter separate from the one used for
// created threads.
ThreadRecord* Scheduler::self(Lock&) {
    if (tlSelf != nullptr) {
        return tlSelf;
    }
    auto* record = new ThreadRecord;
    record->id = currentId();
    record->foreign = true;
    record->wakeRank = nextForeignRank_++;
    record->lastCall.store(tlLastCall);
    threads_.insert(record);
    ++runnable_;
    tlSelf = record;
    tlForeign.record = record;
    return record;
}

void Scheduler::unregisterForeign(ThreadRecord* record) {
    Object* dead = nullptr;
    {
        Lock lock(mutex_);
        threads_.erase(record);
        --runnable_;
        record->done = true;
        record->exitCode = 0;
        // The record is also the object that threads joining it wait on; ending it wakes them with
        // exit code 0.
        wakeAll(static_cast<Object*>(record));
        advanceIfIdle();
        dead = release(record);
    }
    tlSelf = nullptr;
    // Deleted outside the lock, and only when release dropped the last reference.
    delete dead;
}

uint64_t Scheduler::nowUs() const {
    if (virtual_.load()) {
        return virtualNowUs_.load();
    }
    // Real time is the steady clock plus a signed offset that advance and setVirtual(false) may
    // grow.
    return static_cast<uint64_t>(static_cast<int64_t>(steadyUs()) + realOffsetUs_.load());
}

void Scheduler::setVirtual(bool on) {
    Lock lock(mutex_);
    self(lock);  // the thread that controls the clock is known
    if (on) {
        // Called on every switch-on; startWatchdog itself starts at most one watchdog per process.
        startWatchdog();
    }
    if (on == virtual_.load()) {
        return;
    }
    if (on) {
        // Virtual time starts from the current reading, so switching it on never makes the clock
        // jump.
        virtualNowUs_.store(nowUs());
        virtual_.store(true);
    } else {
        const uint64_t virtualNow = virtualNowUs_.load();
        const uint64_t realNow = static_cast<uint64_t>(static_cast<int64_t>(steadyUs()) + realOffsetUs_.load());
        // When virtual time ran ahead, the offset grows by the gap so the clock does not go
        // backwards. For example, virtual 5,000,000 µs against real 3,000,000 µs adds 2,000,000
        // µs.
        if (virtualNow > realNow) {
            realOffsetUs_.fetch_add(static_cast<int64_t>(virtualNow - realNow));
        }
        virtual_.store(false);
    }
    // Parked threads re-arm their time-outs on the new clock.
    for (ThreadRecord* t : threads_) {
        if (t->blocked) {
            wake(t);
        }
    }
    advanceIfIdle();
}

void Scheduler::advance(uint64_t us) {
    Lock lock(mutex_);
    // Moves whichever clock is active; on the real clock only the offset changes.
    if (virtual_.load()) {
        virtualNowUs_.fetch_add(us);
    } else {
        realOffsetUs_.fetch_add(static_cast<int64_t>(us));
    }
    const uint64_t now = nowUs();
    for (ThreadRecord* t : threads_) {
        if (t->blocked && t->deadline <= now) {
            wake(t);
        }
    }
}

void Scheduler::wake(ThreadRecord* t) {
    // wakePending makes repeated wakes count once: runnable_ grows at most once per park, yet the
    // notify is sent every time.
    if (t->blocked && !t->wakePending) {
        t->wakePending = true;
        ++runnable_;
    }
    t->cv.notify_one();
}

// Lets a thread that polls under virtual time count as idle for a moment, so the clock can jump to
// the next deadline. The thread counts as runnable again afterwards.
void Scheduler::yieldIdle(Lock& lock) {
    if (!virtual_.load()) {
        return;
    }
    self(lock);
    --runnable_;
    advanceIfIdle();
    ++runnable_;
}

void Scheduler::wakeStarted(ThreadRecord* t) {
    // A suspended thread was not counted in runnable_, so resuming it adds it back.
    ++runnable_;
    t->cv.notify_one();
}

void Scheduler::wakeAll(const void* key) {
    auto [first, last] = waiters_.equal_range(key);
    for (auto it = first; it != last; ++it) {
        wake(it->second);
    }
}

void Scheduler::wakeOneConditionWaiter(const void* key) {
    auto [first, last] = waiters_.equal_range(key);
    for (auto it = first; it != last; ++it) {
        ThreadRecord* t = it->second;
        // The cvSignaled flag keeps two single signals from landing on the same waiter; a waiter
        // that is already signalled is skipped.
        if (!t->cvSignaled) {
            t->cvSignaled = true;
            wake(t);
            return;
        }
    }
}

void Scheduler::wakeAllConditionWaiters(const void* key) {
    auto [first, last] = waiters_.equal_range(key);
    for (auto it = first; it != last; ++it) {
        it->second->cvSignaled = true;
        wake(it->second);
    }
}

void Scheduler::park(Lock& lock, ThreadRecord* self, const void* const* keys, size_t keyCount, uint64_t deadline) {
    for (size_t i = 0; i < keyCount; ++i) {
        // The thread waits on every key at once; a wake through any one of them ends the wait.
        waiters_.emplace(keys[i], self);
    }
    self->blocked = true;
    self->wakePending = false;
    self->deadline = deadline;
    // runnable_ drops before advanceIfIdle runs, so the last thread to park is the one that moves
    // virtual time.
    --runnable_;
    bumpProgress();
    advanceIfIdle();
    while (!self->wakePending) {
        // Under virtual time a timed wait sleeps with no time-out; it is woken by advance or
        // advanceIfIdle once its deadline is reached.
        if (virtual_.load() || deadline == kNever) {
            self->cv.wait(lock);
            continue;
        }
        const uint64_t now = nowUs();
        if (now >= deadline) {
            // On the real clock, a thread whose deadline has passed wakes itself, which also
            // restores its count in runnable_.
            wake(self);
            break;
        }
        self->cv.wait_for(lock, std::chrono::microseconds(deadline - now));
    }
    self->wakePending = false;
    self->blocked = false;
    self->deadline = kNever;
    bumpProgress();
    // Erases only this thread's entry for each key; other waiters on the same key stay.
    for (size_t i = 0; i < keyCount; ++i) {
        auto [first, last] = waiters_.equal_range(keys[i]);
        for (auto it = first; it != last; ++it) {
            if (it->second == self) {
                waiters_.erase(it);
                break;
            }
        }
    }
}

void Scheduler::startWatchdog() {
    // Once per process (a forked child, such as a death test, starts its own).
    if (watchdogPid_ == ::getpid()) {
        return;
    }
    try {
        std::thread([this] { watch(); }).detach();
        watchdogPid_ = ::getpid();
    } catch (const std::system_error&) {
        // No watchdog: a hang then lasts until the test runner's limit.
    }
}

void Scheduler::watch() {
    using namespace std::chrono;
    uint64_t seen = progress.load();
    auto since = steady_clock::now();
    for (;;) {
        const uint32_t limitMs = watchdogLimitMs_.load();
        // Checks eight times per limit, but at least every second and no more often than every
        // millisecond. A limit of 20000 ms checks every 1000 ms.
        std::this_thread::sleep_for(milliseconds(std::clamp<uint32_t>(limitMs / 8, 1, 1000)));
        const uint64_t current = progress.load();
        const auto now = steady_clock::now();
        // Under real time the stall timer keeps resetting, so only a stall under virtual time ends
        // the process.
        if (current != seen || !virtual_.load()) {
            seen = current;
            since = now;
        } else if (now - since >= milliseconds(limitMs)) {
            reportStallAndEnd(limitMs);
        }
    }
}

void Scheduler::reportStallAndEnd(uint32_t limitMs) {
    std::string report = "ostrel stand-in: nothing has moved for " + std::to_string(limitMs) +
                         " ms of real time while virtual time is in use; ending the process.\n";
    // The lock is never held for long; give up the list rather than hang here.
    bool locked = mutex_.try_lock();
    // Up to 100 retries 10 ms apart, about one second in total.
    for (int i = 0; i < 100 && !locked; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        locked = mutex_.try_lock();
    }
    if (locked) {
        std::vector<ThreadRecord*> known(threads_.begin(), threads_.end());
        std::sort(known.begin(), known.end(), [](auto* a, auto* b) { return a->wakeRank < b->wakeRank; });
        for (ThreadRecord* t : known) {
            const char* last = t->lastCall.load();
            report += "  thread " + std::to_string(t->id) + (t->foreign ? " (not created through the stand-in)" : "") +
                      ": ";
            if (!t->blocked || t->wakePending) {
                report += "running (busy, or blocked outside the stand-in)";
            } else if (t->deadline == kNever) {
                report += "waiting in the stand-in without time-out";
            } else {
                // Deadlines are in microseconds; dividing by 1000 reports milliseconds.
                report += "waiting in the stand-in until tick " + std::to_string(t->deadline / 1000) + " ms";
            }
            report += std::string(t->killed.load() ? ", killed" : "") + ", last stand-in call " +
                      (last != nullptr ? last : "none") + "\n";
        }
        mutex_.unlock();
    } else {
        report += "  (the thread list stayed locked)\n";
    }
    report += "A thread running outside the stand-in (a std::condition_variable, a pipe, a busy loop without "
              "stand-in calls) holds virtual time still.\n";
    std::fputs(report.c_str(), stderr);
    std::fflush(stderr);
    std::abort();
}

void Scheduler::advanceIfIdle() {
    // Acts only under virtual time and only when no thread is runnable.
    if (!virtual_.load() || runnable_ > 0) {
        return;
    }
    // Wake one thread at a time: the earliest deadline, and among equal
    // deadlines the lowest wake rank (the order in which the threads were
    // created, see ThreadRecord::wakeRank). The next one is woken when all
    // threads are idle again, so every run wakes them in the same order.
    ThreadRecord* next = nullptr;
    for (ThreadRecord* t : threads_) {
        if (!t->blocked || t->wakePending || t->deadline == kNever) {
            continue;
        }
        if (next == nullptr || t->deadline < next->deadline ||
            (t->deadline == next->deadline && t->wakeRank < next->wakeRank)) {
            next = t;
        }
    }
    if (next == nullptr) {
        return;  // nothing timed: the threads wait for each other
    }
    // The clock only moves forward; a deadline already reached wakes its thread without changing
    // the time.
    if (next->deadline > virtualNowUs_.load()) {
        virtualNowUs_.store(next->deadline);
        bumpProgress();
    }
    // Waking makes that thread runnable, so the next jump waits until it parks or ends.
    wake(next);
}

HANDLE Scheduler::addHandle(Object* object) {
    // Handle values grow by 4 with each new handle.
    const uintptr_t value = nextHandle_;
    nextHandle_ += 4;
    handles_.emplace(value, object);
    return reinterpret_cast<HANDLE>(value);
}

Object* Scheduler::reference(Lock& lock, HANDLE handle) {
    // The pseudo handle names the caller, registering it first if needed.
    if (handle == kCurrentThreadPseudoHandle) {
        ThreadRecord* me = self(lock);
        ++me->refs;
        return me;
    }
    auto it = handles_.find(reinterpret_cast<uintptr_t>(handle));
    if (it == handles_.end()) {
        return nullptr;
    }
    ++it->second->refs;
    return it->second;
}

Object* Scheduler::release(Object* object) {
    // Returns the object for the caller to delete after leaving mutex_ when its last reference is
    // gone; otherwise returns null, and null input gives null.
    if (object != nullptr && --object->refs == 0) {
        return object;
    }
    return nullptr;
}

Object* Scheduler::closeHandle(HANDLE handle, bool* valid) {
    auto it = handles_.find(reinterpret_cast<uintptr_t>(handle));
    if (it == handles_.end()) {
        *valid = false;
        return nullptr;
    }
    *valid = true;
    Object* object = it->second;
    handles_.erase(it);
    // Closing drops only the handle's reference; the object lives on while other references
    // remain.
    return release(object);
}

HANDLE Scheduler::createThread(ThreadRecord* record, DWORD* threadId, bool suspended) {
    HANDLE handle = nullptr;
    {
        Lock lock(mutex_);
        // The creator becomes known too: virtual time must not run past it
        // while it goes on working.
        ThreadRecord* creator = self(lock);
        // A killed creator starts no thread and the new record is freed. It throws
        // ThreadAbandoned, unless it is already unwinding, in which case it returns null with
        // ERROR_OPERATION_ABORTED.
        if (creator->killed.load()) {
            delete record;
            if (!unwinding()) {
                throw ThreadAbandoned{};
            }
            // On its way out a killed thread starts no further work.
            setLastErrorInternal(ERROR_OPERATION_ABORTED);
            return nullptr;
        }
        record->id = nextThreadId.fetch_add(4);
        record->wakeRank = nextCreatedRank_++;
        record->refs = 2;  // the handle and the running thread
        record->suspendCount = suspended ? 1 : 0;
        threads_.insert(record);
        // A suspended thread is not runnable until it is resumed through wakeStarted.
        if (!suspended) {
            ++runnable_;
        }
        handle = addHandle(record);
    }
    try {
        // The new thread may run before this call returns, which is why its id and counts were set
        // under the lock first.
        std::thread([this, record] { threadMain(record); }).detach();
    } catch (const std::system_error&) {
        Object* dead = nullptr;
        {
            Lock lock(mutex_);
            threads_.erase(record);
            if (record->suspendCount == 0) {
                --runnable_;
            }
            // Both references are dropped: closeHandle takes refs from 2 to 1 and returns null,
            // then release takes them to 0 and returns the record.
            bool valid = false;
            dead = closeHandle(handle, &valid);
            if (dead == nullptr) {
                dead = release(record);
            }
        }
        delete dead;
        setLastErrorInternal(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    if (threadId != nullptr) {
        *threadId = record->id;
    }
    return handle;
}

void Scheduler::threadMain(ThreadRecord* record) {
    tlSelf = record;
    bool run = false;
    {
        Lock lock(mutex_);
        // Waits out suspension; a thread killed while suspended never runs its routine.
        while (record->suspendCount > 0) {
            record->cv.wait(lock);
        }
        run = !record->killed.load();
    }
    DWORD code = 0;
    if (run) {
        try {
            // Whichever start routine is set is run; the result of startCrt is cast to DWORD.
            code = record->start != nullptr ? record->start(record->argument)
                                            : static_cast<DWORD>(record->startCrt(record->argument));
        } catch (const ThreadAbandoned&) {
            // The thread was killed: it ends here, its work carried out.
        }
    }
    Object* dead = nullptr;
    {
        Lock lock(mutex_);
        // A killed thread reports its kill code rather than its routine's result.
        record->exitCode = record->killed.load() ? record->killCode : code;
        record->done = true;
        threads_.erase(record);
        --runnable_;
        wakeAll(static_cast<Object*>(record));
        // If this was the last runnable thread, virtual time may move on now.
        advanceIfIdle();
        dead = release(record);
    }
    tlSelf = nullptr;
    delete dead;
}

ObjectRef::ObjectRef(HANDLE handle, Object::Kind kind) {
    Scheduler& s = Scheduler::instance();
    Object* dead = nullptr;
    {
        Scheduler::Lock lock(s.mutex());
        Object* object = s.reference(lock, handle);
        // A handle of another kind is released at once, leaving object_ null.
        if (object != nullptr && object->kind == kind) {
            object_ = object;
        } else {
            dead = s.release(object);
        }
    }
    delete dead;
}

ObjectRef::~ObjectRef() {
    if (object_ == nullptr) {
        return;
    }
    Scheduler& s = Scheduler::instance();
    Object* dead = nullptr;
    {
        Scheduler::Lock lock(s.mutex());
        dead = s.release(object_);
    }
    delete dead;
}

size_t Scheduler::abandonedCount() {
    Lock lock(mutex_);
    size_t count = 0;
    for (ThreadRecord* t : threads_) {
        // Counts killed threads whose routines have not yet returned.
        if (t->killed.load() && !t->done) {
            ++count;
        }
    }
    return count;
}

} // namespace plat::detail
