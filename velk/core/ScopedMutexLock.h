#pragma once

#include "velk/core/NonCopyable.h"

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

}  // namespace Common::Synchronization
