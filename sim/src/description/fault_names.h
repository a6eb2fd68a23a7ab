// Faults hit requests by the names the machine gives them: a device object,
// a transport, a target (by name, or by an address on a described adapter)
// and a command (as the request log names it); a file fault names a file on
// a described drive and a file call.
// A fault naming anything else would never fire, so it is refused.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "sim/machine.h"
#include "storage_fields.h"

namespace sim::description {

// The names the request log, the faults and the device-state file know the
// adapters' targets by.
std::set<std::string> targetNames(const StorageDescription& storage);

// `matchPaths` are the JSON paths of the faults' matches, in their order.
void checkFaultNames(const Machine& machine, const ObjectNames& objects, const std::vector<std::string>& matchPaths);

// Once every section is read: faults on a management processor's channel
// library, its object or its calls, on a machine without one; and faults
// whose action can act on none of the requests their match reaches.
void checkFaultActions(const Machine& machine);

} // namespace sim::description
