#pragma once

namespace plat::detail {

// Registers "kernel32.dll" and "ntdll.dll" as simulated modules (once).
void registerSystemModules();

} // namespace plat::detail
