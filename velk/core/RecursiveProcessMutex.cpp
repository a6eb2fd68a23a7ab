#include "velk/core/RecursiveProcessMutex.h"

namespace Common::Synchronization {

RecursiveProcessMutex::RecursiveProcessMutex()
{
    InitializeCriticalSection(&section_);
}

RecursiveProcessMutex::~RecursiveProcessMutex()
{
    DeleteCriticalSection(&section_);
}

void RecursiveProcessMutex::Lock()
{
    EnterCriticalSection(&section_);
    ++depth_;
    if (depth_ > 1) {
        LeaveCriticalSection(&section_);
    }
}

void RecursiveProcessMutex::Unlock()
{
    if (depth_-- == 1) {
        LeaveCriticalSection(&section_);
    }
}

}  // namespace Common::Synchronization
