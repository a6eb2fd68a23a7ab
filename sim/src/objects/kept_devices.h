// The devices of a machine's live storage whose state lasts between runs:
// their records taken from them, and given back to them.
#pragma once

#include "sim/device_state.h"
#include "sim/topology.h"

namespace sim {

// A record for every device that keeps state, by its name (a controller's
// unit and its management side share one).
DeviceStates saveDeviceStates(const Storage& storage);
// Gives each device the record under its name; a device without one keeps
// what it was described with.
void restoreDeviceStates(const Storage& storage, const DeviceStates& states);

} // namespace sim
