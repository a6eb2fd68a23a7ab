#pragma once
// The library's plain lock over a Windows critical section. The critical
// section lets its owner enter again (each Lock needs its Unlock); the mutex
// keeps no depth count of its own.

#include "velk/core/NonCopyable.h"

#include "platform/sync.h"

namespace Common::Synchronization {

class ProcessMutex : public Common::NonCopyable {
public:
    ProcessMutex();
    ~ProcessMutex() override;

    void Lock();
    void Unlock();

private:
    CRITICAL_SECTION section_;
};

}  // namespace Common::Synchronization
