#pragma once

namespace Core::SysMod {

// Whether the machine is a cell-based platform: its ACPI table key
// HKEY_LOCAL_MACHINE\HARDWARE\ACPI\DSDT\XQ has a subkey whose name begins
// with "CELL", in any case. False when the key cannot be opened.
bool IsCellPlatform();

}  // namespace Core::SysMod
