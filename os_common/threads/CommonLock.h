#pragma once

#include <cstdint>

#include "os_common/exception_handling/NonCopyable.h"
#include "os_common/threads/SynchronizableInterface.h"

// Scoped lock: locks its target at construction and unlocks it at
// destruction; a null target makes it do nothing. With propagate set a
// standard exception from lock or unlock passes on to the caller, otherwise it
// is swallowed (the guarded code then runs without the lock). A destructor
// cannot throw, so with propagate set an unlock failure is written to the
// error stream instead.
class CommonLock : public Ostrel::NonCopyable {
public:
    CommonLock(SynchronizableInterface* target, bool propagate);
    ~CommonLock() override;

    // The block form: the guarded block runs while running() is true and
    // finish() ends it, so it runs exactly once with the lock held.
    bool running() const { return runOnce_ == 1; }
    void finish() { runOnce_ = 0; }

private:
    SynchronizableInterface* target_;
    int32_t runOnce_;
    bool propagate_;
};

#define COMMON_LOCK_CONCAT_INNER(a, b) a##b
#define COMMON_LOCK_CONCAT(a, b) COMMON_LOCK_CONCAT_INNER(a, b)

// Runs the following block once with the target locked:
//     COMMON_LOCKED_BLOCK(&worker, true) { state = ...; }
#define COMMON_LOCKED_BLOCK(target, propagate)                                               \
    for (CommonLock COMMON_LOCK_CONCAT(commonLockBlock_, __LINE__)((target), (propagate));  \
         COMMON_LOCK_CONCAT(commonLockBlock_, __LINE__).running();                          \
         COMMON_LOCK_CONCAT(commonLockBlock_, __LINE__).finish())
