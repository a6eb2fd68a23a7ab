// Device installation (setupapi): setup classes by name, device information
// sets made empty and filled by instance id, and devices removed from the
// machine.
//
// The setup classes the stand-in names are "LegacyDriver", "SCSIAdapter",
// "hdc" and "DiskDrive" (matched ignoring case). A removed device's node
// and the nodes below it leave the configuration manager's device-node tree,
// and its key "SYSTEM\CurrentControlSet\Enum\<instance id>" leaves the
// registry with its subkeys. Calls fail with their last error set.
#pragma once

#include "platform/setup_devices.h"
#include "platform/types.h"

// Flags of SetupDiOpenDeviceInfoW.
constexpr DWORD DIOD_INHERIT_CLASSDRVS = 0x00000002;
constexpr DWORD DIOD_CANCEL_REMOVE = 0x00000004;

constexpr DWORD ERROR_CLASS_MISMATCH = 0xE0000201u;

// The classes named `className`: *requiredSize is how many there are (0 for
// a name no class has, which is no failure); up to `listSize` of them are
// copied into `list`, and ERROR_INSUFFICIENT_BUFFER reports that more exist.
BOOL SetupDiClassGuidsFromNameW(PCWSTR className, GUID* list, DWORD listSize, PDWORD requiredSize);
// An empty set, for the devices of one class when `classGuid` is given.
HDEVINFO SetupDiCreateDeviceInfoList(const GUID* classGuid, HWND parent);
// Adds the present device of an instance id (ignoring case) to the set and
// describes it in `device` when that is given: ERROR_NO_SUCH_DEVINST
// without such a device, ERROR_CLASS_MISMATCH when the set's class is not
// the device's, ERROR_INVALID_FLAGS for flags other than DIOD_*.
BOOL SetupDiOpenDeviceInfoW(HDEVINFO set, PCWSTR instanceId, HWND parent, DWORD flags, PSP_DEVINFO_DATA device);
// Removes the device from the machine; a device already removed fails with
// ERROR_NO_SUCH_DEVINST. The root device cannot be removed
// (ERROR_INVALID_PARAMETER).
BOOL SetupDiRemoveDevice(HDEVINFO set, PSP_DEVINFO_DATA device);
