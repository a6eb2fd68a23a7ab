// The access check of registry keys for the component's process, which
// runs as a member of the Administrators group (and of Everyone).
#pragma once

#include "platform/registry.h"
#include "sim/registry.h"

namespace plat::detail {

// Whether every right of `desired` is granted on a key of that security:
// generic rights stand for the key rights they map to, the owner has
// READ_CONTROL and WRITE_DAC, and the access list's entries for the
// process's groups grant rights in order until one denies a right still
// asked for. Without an access list everything is granted.
bool keyAccessGranted(const sim::KeySecurity& security, REGSAM desired);

} // namespace plat::detail
