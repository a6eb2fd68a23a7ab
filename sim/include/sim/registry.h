// The registry keys of a simulated machine, as its description lists them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace sim {

// A value of a key: a text (REG_SZ, type 1) or a list of texts
// (REG_MULTI_SZ, type 7).
struct RegistryValue {
    std::string name;
    uint32_t type = 1;
    std::vector<std::string> texts;  // one for REG_SZ
};

struct RegistryKey {
    std::string path;  // below its root, components joined by '\' ("HARDWARE\ACPI")
    std::vector<RegistryValue> values;  // in the description's order
};

struct Registry {
    std::vector<RegistryKey> localMachine;  // HKEY_LOCAL_MACHINE, in the description's order
};

} // namespace sim
