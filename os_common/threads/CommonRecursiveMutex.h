#pragma once

#include <cstdint>

#include "os_common/exception_handling/NonCopyable.h"
#include "os_common/threads/SynchronizableBase.h"
#include "platform/thread.h"

// A lock that its owner may take again: the depth counts the owner's nested
// locks, and the last unlock hands the lock to one waiter. The inner mutex
// (the base's) is held only inside lock and unlock, never while the caller's
// guarded code runs.
template <typename M, typename CV>
class CommonRecursiveMutex : public SynchronizableBase<M>, public Ostrel::NonCopyable {
public:
    CommonRecursiveMutex() = default;
    ~CommonRecursiveMutex() override = default;

    void lock() override
    {
        this->mutex_.lock();
        InnerRelease release(this->mutex_);
        const uint32_t caller = GetCurrentThreadId();
        if (held_ && owner_ == caller) {
            ++depth_;
            return;
        }
        while (held_) {
            condition_.wait(&this->mutex_);
        }
        owner_ = caller;
        held_ = true;
        depth_ = 1;
    }

    // An unlock by a thread that does not own the lock changes nothing.
    void unlock() override
    {
        this->mutex_.lock();
        InnerRelease release(this->mutex_);
        const uint32_t caller = GetCurrentThreadId();
        if (held_ && owner_ == caller) {
            --depth_;
            if (depth_ <= 0) {
                held_ = false;
                depth_ = 0;
                condition_.signal();
            }
        }
    }

private:
    // Leaves the inner mutex on every way out of lock and unlock.
    class InnerRelease {
    public:
        explicit InnerRelease(M& mutex) : mutex_(mutex) {}
        ~InnerRelease() { mutex_.unlock(); }
        InnerRelease(const InnerRelease&) = delete;
        InnerRelease& operator=(const InnerRelease&) = delete;

    private:
        M& mutex_;
    };

    CV condition_;
    bool held_ = false;
    int32_t depth_ = 0;
    uint32_t owner_ = 0;
};
