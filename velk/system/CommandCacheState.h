#pragma once
// The process-wide state behind the command read cache and the discovery
// entry points. Every function here expects the caller to hold the lock of
// CommandCacheLock for as long as it uses what they return.

#include <cstdint>
#include <string>

#include "velk/core/List.h"
#include "velk/core/Map.h"
#include "velk/core/ProcessLocks.h"
#include "velk/core/ScopedMutexLock.h"
#include "velk/system/CommandCache.h"

namespace Core::SysMod {

// Holds the command-cache lock for its life.
class CommandCacheLock : public Common::Synchronization::ScopedMutexLock<Common::Synchronization::ProcessMutex> {
public:
    CommandCacheLock()
        : Common::Synchronization::ScopedMutexLock<Common::Synchronization::ProcessMutex>(
              &Common::Synchronization::GetCommandCacheMutex()) {}
};

// The lists of the adapter scan, kept for the process while the cache is on.
struct AdapterDiscoveryResult {
    bool valid = false;
    Common::list<std::string> raidControllers;
    Common::list<std::string> csmiAdapters;
    Common::list<std::string> nvmeDevices;
    Common::list<std::string> otherAdapters;
    // Changes whenever the result is forgotten.
    uint64_t generation = 0;
};

struct CommandCacheState {
    bool commandCacheEnabled = false;
    bool deviceCacheDefault = false;
    Common::map<std::string, _CACHE_STATE> adapters;
    AdapterDiscoveryResult adapterResult;
    uint64_t lastGeneration = 0;
};

CommandCacheState& GetCommandCacheState();

// The entry of the address's adapter, or null.
_CACHE_STATE* FindCacheEntry(const std::string& address);
// The entry, when the command cache is on and the entry is enabled; else null.
_CACHE_STATE* FindActiveCacheEntry(const std::string& address);
// Empties the entry's replies and discovery results and gives it a new generation.
void DropCacheEntryData(_CACHE_STATE& entry);
// Makes the entry of the address's adapter unless it has one.
void AddCacheEntry(const std::string& address);

}  // namespace Core::SysMod
