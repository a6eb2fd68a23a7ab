#pragma once

#include "os_common/threads/SynchronizableInterface.h"

// A lockable object that owns one lock of type M and forwards to it.
template <typename M>
class SynchronizableBase : public SynchronizableInterface {
public:
    SynchronizableBase() = default;
    ~SynchronizableBase() override = default;

    void lock() override { mutex_.lock(); }
    void unlock() override { mutex_.unlock(); }

protected:
    M mutex_;
};
