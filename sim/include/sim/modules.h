// Modules the simulated machine provides in place of shared libraries
// ("kernel32.dll", "ntdll.dll", ...): LoadLibraryW answers them without
// opening a file and GetProcAddress resolves their functions.
#pragma once

#include <map>
#include <string>

namespace sim {

using ProcTable = std::map<std::string, void (*)()>;

// Registers (or replaces) a simulated module; the name is matched ignoring case.
void registerModule(const std::string& name, ProcTable procedures);
void unregisterModule(const std::string& name);
// The module's table, or null when the machine provides no such module.
const ProcTable* findModule(const std::string& name);

} // namespace sim
