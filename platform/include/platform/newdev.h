// The driver update of the device installation library "newdev.dll", a
// module of the simulated machine: callers load it and look the function
// up by name.
#pragma once

#include "platform/setup_devices.h"
#include "platform/types.h"

constexpr DWORD INSTALLFLAG_FORCE = 0x1u;

using UpdateDriverForPlugAndPlayDevicesWFunction = BOOL (*)(HWND parent, LPCWSTR hardwareId, LPCWSTR infPath,
                                                             DWORD installFlags, LPBOOL rebootRequired);

// Every call is recorded. Fails with ERROR_FILE_NOT_FOUND when the INF does
// not exist and with ERROR_NO_SUCH_DEVINST when no present device lists the
// hardware id (ignoring case); otherwise the devices keep running and no
// restart is asked for.
BOOL UpdateDriverForPlugAndPlayDevicesW(HWND parent, LPCWSTR hardwareId, LPCWSTR infPath, DWORD installFlags,
                                        LPBOOL rebootRequired);
