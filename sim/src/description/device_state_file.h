// The device-state file: one JSON object whose keys are device names and
// whose values are their records (see examples/machine/README.md). It is
// read as strictly as the description, and written whole through a
// temporary file that then takes its name.
#pragma once

#include <set>
#include <string>

#include "sim/device_state.h"
#include "sim/storage_description.h"
#include "walker.h"

namespace sim::description {

// The storage section's "deviceState": the file's host path, and the
// records it holds when it exists (the adapters are read first: the records
// name their devices). A file that cannot be read or used fails the field.
void readDeviceStateField(const Value& v, StorageDescription& storage);

// The records of a file's document; a name outside `names` or a field that
// cannot be used throws DescriptionError naming its path in the file.
DeviceStates readDeviceStates(const Value& document, const std::set<std::string>& names);

// Writes the records to `file`; false with the reason when it cannot.
bool writeDeviceStates(const std::string& file, const DeviceStates& states, std::string* error);

} // namespace sim::description
