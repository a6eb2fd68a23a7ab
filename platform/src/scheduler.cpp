#include "scheduler.h"

#include <chrono>
#include <cstdio>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

namespace plat::detail {
namespace {

// The record of the calling thread, if it has one.
thread_local ThreadRecord* tlSelf = nullptr;
thread_local DWORD tlId = 0;
std::atomic<DWORD> nextThreadId{1000};

HANDLE const kCurrentThreadPseudoHandle = reinterpret_cast<HANDLE>(static_cast<intptr_t>(-2));

uint64_t steadyUs() {
    using namespace std::chrono;
    return static_cast<uint64_t>(duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count());
}

// Ends the registration of a thread that was not created through the
// stand-in when that thread ends.
struct ForeignRegistration {
    ThreadRecord* record = nullptr;
    ~ForeignRegistration() {
        if (record != nullptr) {
            Scheduler::instance().unregisterForeign(record);
        }
    }
};
thread_local ForeignRegistration tlForeign;

} // namespace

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
    if (tlId == 0) {
        tlId = nextThreadId.fetch_add(4);
    }
    return tlId;
}

ThreadRecord* Scheduler::self(Lock&) {
    if (tlSelf != nullptr) {
        return tlSelf;
    }
    auto* record = new ThreadRecord;
    record->id = currentId();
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
        wakeAll(static_cast<Object*>(record));
        advanceIfIdle();
        dead = release(record);
    }
    tlSelf = nullptr;
    delete dead;
}

uint64_t Scheduler::nowUs() const {
    if (virtual_.load()) {
        return virtualNowUs_.load();
    }
    return static_cast<uint64_t>(static_cast<int64_t>(steadyUs()) + realOffsetUs_.load());
}

void Scheduler::setVirtual(bool on) {
    Lock lock(mutex_);
    self(lock);  // the thread that controls the clock is known
    if (on == virtual_.load()) {
        return;
    }
    if (on) {
        virtualNowUs_.store(nowUs());
        virtual_.store(true);
    } else {
        const uint64_t virtualNow = virtualNowUs_.load();
        const uint64_t realNow = static_cast<uint64_t>(static_cast<int64_t>(steadyUs()) + realOffsetUs_.load());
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
    if (t->blocked && !t->wakePending) {
        t->wakePending = true;
        ++runnable_;
    }
    t->cv.notify_one();
}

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
        waiters_.emplace(keys[i], self);
    }
    self->blocked = true;
    self->wakePending = false;
    self->deadline = deadline;
    self->parkSequence = ++parkSequence_;
    --runnable_;
    advanceIfIdle();
    while (!self->wakePending) {
        if (virtual_.load() && deadline != kNever) {
            // A timed wait in virtual time that sees no progress for long in
            // real time means a known thread is busy or blocked outside the
            // stand-in: say which, once, to help find the hang.
            if (self->cv.wait_for(lock, std::chrono::seconds(20)) == std::cv_status::timeout && !self->wakePending) {
                reportStalledVirtualTime();
            }
            continue;
        }
        if (virtual_.load() || deadline == kNever) {
            self->cv.wait(lock);
            continue;
        }
        const uint64_t now = nowUs();
        if (now >= deadline) {
            wake(self);
            break;
        }
        self->cv.wait_for(lock, std::chrono::microseconds(deadline - now));
    }
    self->wakePending = false;
    self->blocked = false;
    self->deadline = kNever;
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

void Scheduler::reportStalledVirtualTime() {
    if (stallReported_) {
        return;
    }
    stallReported_ = true;
    std::string running;
    for (ThreadRecord* t : threads_) {
        if (!t->blocked || t->wakePending) {
            running += " " + std::to_string(t->id);
        }
    }
    std::fprintf(stderr,
                 "ostrel stand-in: virtual time has not moved for 20 s; threads still running:%s "
                 "(a thread busy or blocked outside the stand-in holds virtual time)\n",
                 running.c_str());
}

void Scheduler::advanceIfIdle() {
    if (!virtual_.load() || runnable_ > 0) {
        return;
    }
    // Wake one thread at a time: the earliest deadline, and among equal
    // deadlines the thread that began waiting first. The next one is woken
    // when all threads are idle again, so ties resolve deterministically.
    ThreadRecord* next = nullptr;
    for (ThreadRecord* t : threads_) {
        if (!t->blocked || t->wakePending || t->deadline == kNever) {
            continue;
        }
        if (next == nullptr || t->deadline < next->deadline ||
            (t->deadline == next->deadline && t->parkSequence < next->parkSequence)) {
            next = t;
        }
    }
    if (next == nullptr) {
        return;  // nothing timed: the threads wait for each other
    }
    if (next->deadline > virtualNowUs_.load()) {
        virtualNowUs_.store(next->deadline);
    }
    wake(next);
}

HANDLE Scheduler::addHandle(Object* object) {
    const uintptr_t value = nextHandle_;
    nextHandle_ += 4;
    handles_.emplace(value, object);
    return reinterpret_cast<HANDLE>(value);
}

Object* Scheduler::reference(Lock& lock, HANDLE handle) {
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
    return release(object);
}

HANDLE Scheduler::createThread(ThreadRecord* record, DWORD* threadId, bool suspended) {
    HANDLE handle = nullptr;
    {
        Lock lock(mutex_);
        // The creator becomes known too: virtual time must not run past it
        // while it goes on working.
        ThreadRecord* creator = self(lock);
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
        record->refs = 2;  // the handle and the running thread
        record->suspendCount = suspended ? 1 : 0;
        threads_.insert(record);
        if (!suspended) {
            ++runnable_;
        }
        handle = addHandle(record);
    }
    try {
        std::thread([this, record] { threadMain(record); }).detach();
    } catch (const std::system_error&) {
        Object* dead = nullptr;
        {
            Lock lock(mutex_);
            threads_.erase(record);
            if (record->suspendCount == 0) {
                --runnable_;
            }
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
        while (record->suspendCount > 0) {
            record->cv.wait(lock);
        }
        run = !record->killed.load();
    }
    DWORD code = 0;
    if (run) {
        try {
            code = record->start != nullptr ? record->start(record->argument)
                                            : static_cast<DWORD>(record->startCrt(record->argument));
        } catch (const ThreadAbandoned&) {
            // The thread was killed: it ends here, its work carried out.
        }
    }
    Object* dead = nullptr;
    {
        Lock lock(mutex_);
        record->exitCode = record->killed.load() ? record->killCode : code;
        record->done = true;
        threads_.erase(record);
        --runnable_;
        wakeAll(static_cast<Object*>(record));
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
        if (t->killed.load() && !t->done) {
            ++count;
        }
    }
    return count;
}

} // namespace plat::detail
