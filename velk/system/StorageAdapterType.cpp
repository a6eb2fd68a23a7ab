/*
 * Default classification used when no derived predicate overrides it; the address fields are never
 * inspected.
 */
#include "velk/system/StorageAdapterType.h"

namespace Interface::SysMod::Discovery {

bool StorageAdapterDiscoveryPredicate::Classify(const Core::SysMod::DeviceAddress&, EnStorageAdapterType& type)
{
    type = StorageAdapterGeneric;
    return true;
}

}  // namespace Interface::SysMod::Discovery
