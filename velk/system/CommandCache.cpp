/*
 * Holds the process-wide cache state in one function-local static and gives the locked entry
 * points that make, switch, empty and query adapter entries. An entry is found by field 3 of an
 * address, so all devices of one adapter share it. Each public function takes CommandCacheLock
 * before touching the state; FindCacheEntry, FindActiveCacheEntry, DropCacheEntryData and
 * AddCacheEntry take none and rely on their callers. Each new entry or drop draws a fresh number
 * from one counter, so a sender that stored after unlocking can tell the entry changed.
 */
#include "velk/system/CommandCache.h"

#include <cstring>

#include "velk/system/CommandCacheState.h"
#include "velk/system/DeviceAddress.h"

namespace Core::SysMod {

bool _SCSI_KEY::operator<(const _SCSI_KEY& other) const
{
    // Compares all 25 bytes, unused ones being zero, so the order agrees with operator== and two
    // keys differing only in one command-block byte order by that byte.
    return std::memcmp(bytes, other.bytes, sizeof bytes) < 0;
}

bool _SCSI_KEY::operator==(const _SCSI_KEY& other) const
{
    return std::memcmp(bytes, other.bytes, sizeof bytes) == 0;
}

CommandCacheState& GetCommandCacheState()
{
    // Made on first call; a function-local static is initialized once even when several threads
    // call at the same time.
    static CommandCacheState state;
    return state;
}

namespace {

// Made when the library is loaded.
const bool stateCreated = (GetCommandCacheState(), true);

uint64_t nextGeneration()
{
    // Callers hold the lock. The counter starts at 0 and is incremented first, so the first value
    // is 1 and no value repeats.
    return ++GetCommandCacheState().lastGeneration;
}

}  // namespace

_CACHE_STATE* FindCacheEntry(const std::string& address)
{
    Common::map<std::string, _CACHE_STATE>& adapters = GetCommandCacheState().adapters;
    // Only the base id is used, so two addresses with the same field 3 reach the same entry.
    const auto found = adapters.lookup(GetAddressField3(address));
    return found != adapters.end() ? &found->second : nullptr;
}

_CACHE_STATE* FindActiveCacheEntry(const std::string& address)
{
    // With the command cache off, no entry counts as active, whatever its own flag says.
    if (!GetCommandCacheState().commandCacheEnabled) {
        return nullptr;
    }
    _CACHE_STATE* entry = FindCacheEntry(address);
    return entry != nullptr && entry->enabled ? entry : nullptr;
}

void DropCacheEntryData(_CACHE_STATE& entry)
{
    entry.bmicReplies.clear();
    entry.scsiReplies.clear();
    entry.physicalDevicesValid = false;
    entry.physicalDevices.clear();
    entry.logicalDevicesValid = false;
    entry.logicalDevices.clear();
    entry.logicalDeviceNumbers.clear();
    entry.disksValid = false;
    entry.disks.clear();
    // The new generation makes a store that looked up before this drop find a mismatch and keep
    // nothing.
    entry.generation = nextGeneration();
}

void AddCacheEntry(const std::string& address)
{
    CommandCacheState& state = GetCommandCacheState();
    const std::string baseId = GetAddressField3(address);
    // A second add for the same adapter is a no-op that keeps the existing flag and data.
    if (state.adapters.find(baseId) != state.adapters.end()) {
        return;
    }
    _CACHE_STATE entry;
    entry.enabled = state.deviceCacheDefault;
    entry.generation = nextGeneration();
    state.adapters.insert(Common::pair<std::string, _CACHE_STATE>(baseId, entry));
}

bool IsCommandCacheEnabled()
{
    CommandCacheLock lock;
    return GetCommandCacheState().commandCacheEnabled;
}

void SetCommandCacheEnabled(bool enabled)
{
    CommandCacheLock lock;
    CommandCacheState& state = GetCommandCacheState();
    // Setting the same value again keeps every entry.
    if (state.commandCacheEnabled != enabled) {
        state.adapters.clear();
    }
    state.commandCacheEnabled = enabled;
    if (!enabled) {
        state.deviceCacheDefault = false;
        // The next adapter discovery made with the cache on scans again and
        // makes the adapter entries again.
        AdapterDiscoveryResult& result = state.adapterResult;
        result.valid = false;
        result.raidControllers.clear();
        result.csmiAdapters.clear();
        result.nvmeDevices.clear();
        result.otherAdapters.clear();
        // The new generation tells a scan that was running during this reset not to keep its
        // lists.
        result.generation = nextGeneration();
    }
}

bool GetDeviceCacheDefault()
{
    CommandCacheLock lock;
    return GetCommandCacheState().deviceCacheDefault;
}

void SetDeviceCacheDefault(bool enabled)
{
    CommandCacheLock lock;
    GetCommandCacheState().deviceCacheDefault = enabled;
}

bool HasDeviceCache(const std::string& address)
{
    CommandCacheLock lock;
    return FindCacheEntry(address) != nullptr;
}

bool IsDeviceCacheEnabled(const std::string& address)
{
    CommandCacheLock lock;
    const _CACHE_STATE* entry = FindCacheEntry(address);
    return entry != nullptr && entry->enabled;
}

void SetDeviceCacheEnabled(const std::string& address, bool enabled)
{
    CommandCacheLock lock;
    _CACHE_STATE* entry = FindCacheEntry(address);
    // Switching an entry on adds nothing to drop; while it was off, FindActiveCacheEntry skipped
    // it, so no send stored into it.
    if (entry == nullptr || entry->enabled == enabled) {
        return;
    }
    if (!enabled) {
        DropCacheEntryData(*entry);
    }
    entry->enabled = enabled;
}

void InvalidateDeviceCache(const std::string& address)
{
    CommandCacheLock lock;
    _CACHE_STATE* entry = FindCacheEntry(address);
    // A disabled entry is left as it is.
    if (entry != nullptr && entry->enabled) {
        DropCacheEntryData(*entry);
    }
}

void AddDeviceCache(const std::string& address)
{
    CommandCacheLock lock;
    AddCacheEntry(address);
}

bool HasCachedReplies(const std::string& address)
{
    CommandCacheLock lock;
    const _CACHE_STATE* entry = FindCacheEntry(address);
    // Only replies count; held discovery lists do not.
    return entry != nullptr && (entry->bmicReplies.size() != 0 || entry->scsiReplies.size() != 0);
}

void ClearDeviceCacheEntries(const std::string& address)
{
    CommandCacheLock lock;
    _CACHE_STATE* entry = FindCacheEntry(address);
    if (entry != nullptr) {
        // Unlike InvalidateDeviceCache, this drops the data of a disabled entry too.
        DropCacheEntryData(*entry);
    }
}

}  // namespace Core::SysMod
