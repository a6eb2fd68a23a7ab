#pragma once
// The machine's storage adapters as the discovery operations walk them: four
// lists of device addresses, filled at construction by the adapter-discovery
// entry point (a fresh scan, or the process-wide copy while the command cache
// is on).

#include <string>

#include "velk/core/List.h"
#include "velk/system/StorageAdapterType.h"

class StorageAdapterIterator {
public:
    // Names the controllers the library knows and admits; every other
    // adapter is accepted as a generic one.
    class IteratorDiscoveryPredicate : public Interface::SysMod::Discovery::StorageAdapterDiscoveryPredicate {
    public:
        bool Classify(const Core::SysMod::DeviceAddress& fields,
                      Interface::SysMod::Discovery::EnStorageAdapterType& type) override;
    };

    StorageAdapterIterator();

    Common::list<std::string> raidControllers;  // kind "ARRAY_CONTROLLER"
    Common::list<std::string> csmiAdapters;     // CSMI host bus adapters
    Common::list<std::string> nvmeDevices;
    Common::list<std::string> otherAdapters;
};
