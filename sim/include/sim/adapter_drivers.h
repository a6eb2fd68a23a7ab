// The drivers that answer an adapter's miniport requests (a CSMI port with
// its SAS domain, a SIS controller, an NVMe controller), beside the SCSI
// targets the adapter holds by address. Kept per adapter for its lifetime.
#pragma once

#include <memory>

#include "sim/topology.h"

namespace sim {

void attachDriver(const std::shared_ptr<Adapter>& adapter, std::shared_ptr<Target> driver);

// The adapter's drivers, in the order they were attached.
std::vector<std::shared_ptr<Target>> driversOf(const Adapter& adapter);

// The adapter's first driver of kind T, or null.
template <class T>
std::shared_ptr<T> driverOf(const Adapter& adapter) {
    for (const std::shared_ptr<Target>& driver : driversOf(adapter)) {
        if (auto found = std::dynamic_pointer_cast<T>(driver)) {
            return found;
        }
    }
    return nullptr;
}

} // namespace sim
