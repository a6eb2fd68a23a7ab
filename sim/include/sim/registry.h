// The registry keys of a simulated machine, as its description lists them.
#pragma once

#include <string>
#include <vector>

namespace sim {

struct RegistryKey {
    std::string path;  // below its root, components joined by '\' ("HARDWARE\ACPI")
};

struct Registry {
    std::vector<RegistryKey> localMachine;  // HKEY_LOCAL_MACHINE, in the description's order
};

} // namespace sim
