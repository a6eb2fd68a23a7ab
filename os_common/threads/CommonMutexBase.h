#pragma once

#include <cstring>

#include "os_common/exception_handling/NonCopyable.h"
#include "os_common/threads/CommonMutexInterface.h"
#include "platform/sync.h"

// Holds one native lock object, zero-filled and initialised at construction
// and deleted at destruction.
template <typename NativeLock>
class CommonMutexBase : public CommonMutexInterface, public Ostrel::NonCopyable {
public:
    CommonMutexBase()
    {
        std::memset(static_cast<void*>(&native_), 0, sizeof(native_));
        InitializeCriticalSection(&native_);
    }

    ~CommonMutexBase() override { DeleteCriticalSection(&native_); }

protected:
    NativeLock native_;
};
