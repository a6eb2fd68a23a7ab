#pragma once
// How the adapter scan classifies an adapter, and the predicate it asks about
// each one.

#include <cstdint>

#include "velk/system/DeviceAddress.h"

namespace Interface::SysMod::Discovery {

// The adapter's type, by its driver service and identity.
enum EnStorageAdapterType : uint32_t {
    StorageAdapterCISS = 0,        // RAID controller run by a controller driver (protocol 0)
    StorageAdapterSIS = 2,         // controller run by the "ARCHBA" driver, reached through AACAPI
    StorageAdapterPQI = 3,         // controller run by a PQI driver, reached through CSMI
    StorageAdapterBadDriver = 4,   // controller bound to a driver that must not run it
    StorageAdapterCSMIHBA = 5,     // CSMI host bus adapter
    StorageAdapterNVMe = 6,        // NVMe device
    StorageAdapterGeneric = 9,     // any other adapter
};

// Asked by the adapter scan about each adapter; true accepts it with the
// type written to `type`. The base accepts every adapter as generic.
class StorageAdapterDiscoveryPredicate {
public:
    virtual ~StorageAdapterDiscoveryPredicate() = default;
    virtual bool Classify(const Core::SysMod::DeviceAddress& fields, EnStorageAdapterType& type);
};

}  // namespace Interface::SysMod::Discovery
