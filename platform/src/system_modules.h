#pragma once

namespace plat::detail {

// Registers "kernel32.dll", "ntdll.dll" and "newdev.dll" as simulated
// modules (once).
void registerSystemModules();

} // namespace plat::detail
