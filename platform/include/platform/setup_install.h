// INF sections installed through the setup API: the registry part of a
// section (its AddReg and DelReg lines) and the services of a section (its
// AddService and DelService lines).
//
// AddReg lines name sections whose lines are "root, subkey, value name,
// flags, value…"; the roots are HKLM and HKR (the caller's relative key).
// Value types: text (flag 0), expandable text (0x20000), list of texts
// (0x10000, one field each), DWORD (0x10001, one number), binary (0x1, one
// hexadecimal byte a field); 0x2 keeps a value that exists and 0x10 only
// creates the key. DelReg lines ("root, subkey[, value name]") delete the
// value, or without a value name the key with its subkeys; what does not
// exist counts as deleted. The registry of the simulated machine has no
// other root, so the other roots and flags fail with ERROR_NOT_SUPPORTED.
#pragma once

#include "platform/registry.h"
#include "platform/setup_devices.h"
#include "platform/setup_inf.h"
#include "platform/types.h"

using PSP_FILE_CALLBACK_W = UINT (*)(PVOID context, UINT notification, UINT_PTR param1, UINT_PTR param2);

// What SetupInstallFromInfSectionW installs of the section.
constexpr UINT SPINST_LOGCONFIG = 0x001;
constexpr UINT SPINST_INIFILES = 0x002;
constexpr UINT SPINST_REGISTRY = 0x004;
constexpr UINT SPINST_INI2REG = 0x008;
constexpr UINT SPINST_FILES = 0x010;
constexpr UINT SPINST_BITREG = 0x020;
constexpr UINT SPINST_REGSVR = 0x040;
constexpr UINT SPINST_UNREGSVR = 0x080;
constexpr UINT SPINST_PROFILEITEMS = 0x100;

constexpr DWORD ERROR_DUPLICATE_SERVICE_NAME = 1078;
constexpr DWORD ERROR_BAD_SERVICE_INSTALLSECT = 0xE0000217u;

// Installs the parts of the section that `flags` name. The stand-in
// installs the registry part; a section with lines of another part it is
// asked for (UpdateInis, UpdateIniFields, Ini2Reg, LogConfig, ProfileItems,
// BitReg, RegisterDlls, UnregisterDlls), SPINST_FILES, or a device fails
// with ERROR_NOT_SUPPORTED before anything is written. The file callback
// is never called. ERROR_SECTION_NOT_FOUND for a section the INF lacks.
BOOL SetupInstallFromInfSectionW(HWND owner, HINF inf, PCWSTR section, UINT flags, HKEY relativeKeyRoot,
                                 PCWSTR sourceRootPath, UINT copyFlags, PSP_FILE_CALLBACK_W callback,
                                 PVOID context, HDEVINFO deviceInfoSet, PSP_DEVINFO_DATA deviceInfoData);

// Runs the section's AddService and DelService lines in order, stopping at
// the first that fails. "AddService = name, flags, install section[, event
// log section]" creates the service (platform/services.h) from the install
// section's ServiceType, StartType, ErrorControl and ServiceBinary (all
// required, else ERROR_BAD_SERVICE_INSTALLSECT), LoadOrderGroup,
// DisplayName and Dependencies; "%10%", "%11%" and "%12%" at the start of
// the binary are the Windows, system and drivers directories. The install
// section's AddReg lines write below the service key, the event log
// section's below "SYSTEM\CurrentControlSet\Services\EventLog\System\<name>".
// A service that exists is left as it is and fails with ERROR_SERVICE_EXISTS;
// a display name another service has fails with ERROR_DUPLICATE_SERVICE_NAME.
// "DelService = name" deletes the service; one that does not exist counts
// as deleted. No flags are used.
BOOL SetupInstallServicesFromInfSectionW(HINF inf, PCWSTR section, DWORD flags);
