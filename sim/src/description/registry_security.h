// The "keySecurity" member of the registry section: owners and access lists
// of described keys.
#pragma once

#include "sim/registry.h"
#include "walker.h"

namespace sim::description {

// Gives each listed key of `keys` (below HKEY_LOCAL_MACHINE) its security;
// a key that is not described there is refused.
void readKeySecurity(const Value& security, std::vector<RegistryKey>& keys);

} // namespace sim::description
