/*
 * Returns the current simulated machine's host settings by value.
 */
#include "platform/host_settings.h"

#include "sim/machine.h"

namespace plat {

HostSettings hostSettings() { return sim::currentMachine()->host; }

} // namespace plat
