#include "velk/core/ProcessLocks.h"

namespace Common::Synchronization {

Common::shared_ptr<ProcessMutex> GetLibraryReenumerationMutex()
{
    static Common::shared_ptr<ProcessMutex> mutex(new ProcessMutex);
    return mutex;
}

ProcessMutex& GetEnclosureProcessorLookupMutex()
{
    static ProcessMutex mutex;
    return mutex;
}

ProcessMutex& SesChunkMutex()
{
    static ProcessMutex mutex;
    return mutex;
}

ProcessMutex& GetCommandCacheMutex()
{
    static ProcessMutex mutex;
    return mutex;
}

Common::shared_ptr<RecursiveProcessMutex> GetEventSourceRegistryMutex()
{
    static Common::shared_ptr<RecursiveProcessMutex> mutex(new RecursiveProcessMutex);
    return mutex;
}

Common::shared_ptr<RecursiveProcessMutex> GetPollerMutex()
{
    static Common::shared_ptr<RecursiveProcessMutex> mutex(new RecursiveProcessMutex);
    return mutex;
}

namespace {

// Creates the load-time locks when the library is loaded, so that they are
// destroyed after everything created later.
const bool loadTimeLocksCreated = [] {
    GetLibraryReenumerationMutex();
    GetEnclosureProcessorLookupMutex();
    SesChunkMutex();
    GetCommandCacheMutex();
    return true;
}();

}  // namespace

}  // namespace Common::Synchronization
