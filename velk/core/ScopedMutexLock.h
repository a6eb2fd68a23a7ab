#pragma once

#include "velk/core/NonCopyable.h"
#include "velk/core/SharedPtr.h"

namespace Common::Synchronization {

// Locks a ProcessMutex or RecursiveProcessMutex for the life of the guard.
template <class Mutex>
class ScopedMutexLock : public Common::NonCopyable {
public:
    explicit ScopedMutexLock(Mutex* mutex) : mutex_(mutex) { mutex_->Lock(); }
    ~ScopedMutexLock() override { mutex_->Unlock(); }

private:
    Mutex* mutex_;
};

// Locks a mutex shared through Common::shared_ptr for the life of the guard. It
// keeps its own reference, so the mutex stays alive even when the pointer it
// was taken from is replaced meanwhile.
template <class Mutex>
class SharedMutexLock : public Common::NonCopyable {
public:
    explicit SharedMutexLock(const Common::shared_ptr<Mutex>& mutex) : mutex_(mutex) { mutex_->Lock(); }
    ~SharedMutexLock() override { mutex_->Unlock(); }

private:
    Common::shared_ptr<Mutex> mutex_;
};

}  // namespace Common::Synchronization
