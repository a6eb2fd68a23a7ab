#pragma once

#include "os_common/threads/CommonMutexBase.h"
#include "platform/sync.h"

// The framework's basic lock, a critical section: its owner may lock it again,
// and each lock needs its own unlock.
class CommonMutex : public CommonMutexBase<CRITICAL_SECTION> {
public:
    CommonMutex() = default;
    ~CommonMutex() override = default;

    void lock() override;
    void unlock() override;
    // 0 when the lock was taken (also by its owner again), 1 when another thread holds it.
    virtual int tryLock();
    virtual CRITICAL_SECTION* nativeHandle();
};
