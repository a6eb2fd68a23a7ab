#include "velk/core/ProcessMutex.h"

namespace Common::Synchronization {

ProcessMutex::ProcessMutex()
{
    InitializeCriticalSection(&section_);
}

ProcessMutex::~ProcessMutex()
{
    DeleteCriticalSection(&section_);
}

void ProcessMutex::Lock()
{
    EnterCriticalSection(&section_);
}

void ProcessMutex::Unlock()
{
    LeaveCriticalSection(&section_);
}

}  // namespace Common::Synchronization
