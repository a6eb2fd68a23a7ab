/*
 * Fills the four adapter lists at construction by running storage-adapter discovery with an
 * iterator predicate.
 */
#include "velk/system/StorageAdapterIterator.h"

#include "velk/system/DiscoveryEntryPoints.h"

StorageAdapterIterator::StorageAdapterIterator()
    : raidControllers(), csmiAdapters(), nvmeDevices(), otherAdapters()
{
    IteratorDiscoveryPredicate predicate;
    Core::SysMod::DiscoverStorageAdapters(raidControllers, csmiAdapters, nvmeDevices, otherAdapters, predicate);
}
