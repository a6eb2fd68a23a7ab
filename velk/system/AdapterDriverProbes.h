#pragma once
// What the adapter scan asks an adapter's own driver through the CSMI
// probes: driver name and revision, controller status, and the serial
// number, PCI position and revisions of the controller configuration.

#include "velk/system/DeviceAddress.h"
#include "velk/system/StorageAdapterType.h"

namespace Core::SysMod {

// For a controller of the maker's CISS drivers (type 0), of a PQI driver
// (type 3) or a CSMI host bus adapter (type 5) whose driver has the miniport
// property: fills fields 12 and 13 (driver), 9 (status) and, for a
// controller whose status is "OK", fields 5, 6, 7, 8 and 15 as far as its
// type and the probes give them. A probe that fails leaves its fields alone;
// false when one did.
bool ProbeAdapterDriver(DeviceAddress& fields, Interface::SysMod::Discovery::EnStorageAdapterType type);

}  // namespace Core::SysMod
