/*
 * Puts the command cache in front of adapter, disk and controller discovery. Each entry point
 * checks the cache under CommandCacheLock and returns a valid kept result at once. Otherwise it
 * notes the generation, releases the lock, runs the discovery, and retakes the lock to keep the
 * result only when the discovery was complete, the generation is unchanged and nothing was kept
 * meanwhile. With the cache off, or with no entry for the address, discovery runs straight into
 * the caller's containers. A kept adapter scan adds an entry for each RAID controller it found.
 */
#include "velk/system/DiscoveryEntryPoints.h"

#include "velk/system/AdapterDiskScan.h"
#include "velk/system/CommandCacheState.h"
#include "velk/system/ControllerDeviceDiscovery.h"
#include "velk/system/StorageAdapterScan.h"

namespace Core::SysMod {

namespace {

using StringList = Common::list<std::string>;

void append(StringList& to, const StringList& from)
{
    // Appends rather than replaces, so the adapter lists add to whatever the caller's lists
    // already held.
    to.insertRange(to.end(), from.begin(), from.end());
}

// With the cache on and the address's entry enabled, the entry's result:
// `load` copies it out when valid; otherwise `discover` runs into the
// caller's containers and, when it was complete, `keep` copies them into the
// entry. The lock is not held while discovering, and the result is kept only
// in the entry it was asked of, with nothing dropped meanwhile. True unless
// the discovery that ran was incomplete.
template <typename Load, typename Keep, typename Discover>
bool cachedDiscovery(const std::string& address, bool _CACHE_STATE::*valid, Load load, Keep keep, Discover discover)
{
    bool cached = false;
    uint64_t generation = 0;
    {
        CommandCacheLock lock;
        // A null answer means there is no entry for this address, and discovery runs without the
        // cache.
        const _CACHE_STATE* entry = FindActiveCacheEntry(address);
        if (entry != nullptr) {
            if (entry->*valid) {
                load(*entry);
                return true;
            }
            cached = true;
            // The generation noted here lets the later store detect that the entry was reset while
            // the lock was released.
            generation = entry->generation;
        }
    }
    // discover writes straight into the caller's containers, so the caller gets the fresh result
    // whether or not it is kept.
    const bool complete = discover().complete;
    // An incomplete result returns false and is never kept, so the next caller asks the device
    // again.
    if (!cached || !complete) {
        return complete;
    }
    CommandCacheLock lock;
    _CACHE_STATE* entry = FindActiveCacheEntry(address);
    // The entry is looked up again because the lock was dropped. A changed generation, or a result
    // kept by another caller meanwhile, means this result is not stored, though it is still
    // returned.
    if (entry != nullptr && entry->generation == generation && !(entry->*valid)) {
        keep(*entry);
        entry->*valid = true;
    }
    // True because the discovery was complete, whether or not its result was kept.
    return true;
}

void appendAdapterLists(const AdapterDiscoveryResult& result, StringList& raidControllers, StringList& csmiAdapters,
                        StringList& nvmeDevices, StringList& otherAdapters)
{
    append(raidControllers, result.raidControllers);
    append(csmiAdapters, result.csmiAdapters);
    append(nvmeDevices, result.nvmeDevices);
    append(otherAdapters, result.otherAdapters);
}

}  // namespace

void DiscoverStorageAdapters(StringList& raidControllers, StringList& csmiAdapters, StringList& nvmeDevices,
                             StringList& otherAdapters,
                             Interface::SysMod::Discovery::StorageAdapterDiscoveryPredicate& predicate)
{
    bool cached = false;
    uint64_t generation = 0;
    {
        CommandCacheLock lock;
        const CommandCacheState& state = GetCommandCacheState();
        if (state.commandCacheEnabled) {
            if (state.adapterResult.valid) {
                appendAdapterLists(state.adapterResult, raidControllers, csmiAdapters, nvmeDevices, otherAdapters);
                return;
            }
            cached = true;
            // The generation is checked after the scan, so a result that was dropped meanwhile is
            // not refilled with an older scan.
            generation = state.adapterResult.generation;
        }
    }
    if (!cached) {
        // With the cache off, the scan fills the caller's lists directly, and its completeness is
        // not reported.
        ScanStorageAdapters(raidControllers, csmiAdapters, nvmeDevices, otherAdapters, predicate);
        return;
    }
    // The scan runs without the lock; its lists are kept only when it was
    // complete and the result was not forgotten or filled meanwhile.
    AdapterDiscoveryResult scanned;
    const bool complete = ScanStorageAdapters(scanned.raidControllers, scanned.csmiAdapters, scanned.nvmeDevices,
                                              scanned.otherAdapters, predicate)
                              .complete;
    CommandCacheLock lock;
    CommandCacheState& state = GetCommandCacheState();
    AdapterDiscoveryResult& kept = state.adapterResult;
    // The cache switch is checked again because it may have been turned off while the lock was
    // released.
    if (complete && state.commandCacheEnabled && !kept.valid && kept.generation == generation) {
        kept.raidControllers = scanned.raidControllers;
        kept.csmiAdapters = scanned.csmiAdapters;
        kept.nvmeDevices = scanned.nvmeDevices;
        kept.otherAdapters = scanned.otherAdapters;
        // Each kept RAID controller gets a cache entry, which gives the per-controller discoveries
        // below an entry to fill.
        for (const std::string& controller : kept.raidControllers) {
            AddCacheEntry(controller);
        }
        kept.valid = true;
    }
    // When another caller's result was kept meanwhile, its lists are used instead of this scan's.
    appendAdapterLists(kept.valid ? kept : scanned, raidControllers, csmiAdapters, nvmeDevices, otherAdapters);
}

bool DiscoverAdapterDisks(const std::string& adapterAddress, StringList& disks)
{
    // The loader copies the kept list over the caller's, replacing its contents, whereas
    // DiscoverStorageAdapters appends.
    return cachedDiscovery(
        adapterAddress, &_CACHE_STATE::disksValid, [&](const _CACHE_STATE& entry) { disks = entry.disks; },
        [&](_CACHE_STATE& entry) { entry.disks = disks; }, [&] { return ScanAdapterDisks(adapterAddress, disks); });
}

bool DiscoverPhysicalDevices(const std::string& controllerAddress,
                             Common::map<unsigned short, StringList>& devicesByKind)
{
    return cachedDiscovery(
        controllerAddress, &_CACHE_STATE::physicalDevicesValid,
        [&](const _CACHE_STATE& entry) { devicesByKind = entry.physicalDevices; },
        [&](_CACHE_STATE& entry) { entry.physicalDevices = devicesByKind; },
        [&] { return DiscoverUnmaskedPhysicalDevices(controllerAddress, devicesByKind); });
}

bool DiscoverLogicalDevices(const std::string& controllerAddress, StringList& externalDevices,
                            Common::map<unsigned short, std::string>& logicalDrives)
{
    return cachedDiscovery(
        controllerAddress, &_CACHE_STATE::logicalDevicesValid,
        [&](const _CACHE_STATE& entry) {
            externalDevices = entry.logicalDevices;
            logicalDrives = entry.logicalDeviceNumbers;
        },
        [&](_CACHE_STATE& entry) {
            entry.logicalDevices = externalDevices;
            entry.logicalDeviceNumbers = logicalDrives;
        },
        [&] { return DiscoverCISSLogicalDevices(controllerAddress, externalDevices, logicalDrives); });
}

void AddBMICLogicalDrive(const std::string& controllerAddress, unsigned short number,
                         Common::map<unsigned short, std::string>& logicalDrives)
{
    // This repeats the check inside MakeBMICLogicalDriveAddress; either way, an existing address
    // for the number is kept.
    if (logicalDrives.find(number) == logicalDrives.end()) {
        MakeBMICLogicalDriveAddress(controllerAddress, number, logicalDrives);
    }
}

bool DiscoverControllerPhysicalDevice(const std::string& controllerAddress, unsigned short number,
                                      StringList& addresses)
{
    // Builds a placeholder address without asking the controller, and leaves the cache untouched.
    return MakeControllerDeviceAddress(controllerAddress, number, addresses);
}

}  // namespace Core::SysMod
