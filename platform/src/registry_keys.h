// The registry keys opened through the stand-in, for the calls that read
// what an open key holds.
#pragma once

#include <string>

#include "platform/registry.h"

namespace plat::detail {

// The upper-cased path below HKEY_LOCAL_MACHINE ("" for the root) and the
// access of an open key; false for a handle that is not open.
bool openRegistryKey(HKEY key, std::u16string* path, REGSAM* access);

} // namespace plat::detail
