// Device installation (setupapi): new root devices created in a device
// information set, the class drivers of one INF offered for them, the
// driver selected and installed by the class installer.
//
// A new element is named "ROOT\<name>\<nnnn>" (upper case, the first free
// four-digit number) with DICD_GENERATE_ID. Registering it adds its node
// below the device-node tree's root and its key
// "SYSTEM\CurrentControlSet\Enum\<instance id>" (with "ClassGUID") to the
// registry, and fills in the caller's DevInst. The class-driver list is
// built from the one INF that the device's driver path names (the install
// parameters need DI_ENUMSINGLEINF): one driver for each model line of the
// models sections of its [Manufacturer] lines (the ".NTamd64" one where a
// line names it), when the INF's Class is the device's setup class.
// Installing the device installs the services of the selected driver's
// "<install section>.Services" section (platform/setup_install.h; a service
// that exists stays as it is) and gives the node the driver's description,
// first hardware id, the first service as its service and the INF's
// DriverVer version (else "0.0.0.0"), with the same values in the device's
// key. A restart is asked for (DI_NEEDRESTART) when that service was
// running before. Calls fail with their last error set.
#pragma once

#include "platform/setup_devices.h"
#include "platform/types.h"

constexpr DWORD DICD_GENERATE_ID = 0x00000001;
constexpr DWORD DICD_INHERIT_CLASSDRVS = 0x00000002;
constexpr DWORD SPRDI_FIND_DUPS = 0x00000001;

// Flags of the device install parameters.
constexpr DWORD DI_NEEDRESTART = 0x00000080;
constexpr DWORD DI_NEEDREBOOT = 0x00000100;
constexpr DWORD DI_ENUMSINGLEINF = 0x00010000;
constexpr DWORD DI_DONOTCALLCONFIGMG = 0x00020000;
constexpr DWORD DI_NOFILECOPY = 0x01000000;

using DI_FUNCTION = UINT;
constexpr DI_FUNCTION DIF_INSTALLDEVICE = 0x00000002;

constexpr DWORD ERROR_NO_DRIVER_SELECTED = 0xE0000203u;
constexpr DWORD ERROR_DEVINST_ALREADY_EXISTS = 0xE0000207u;
constexpr DWORD ERROR_DEVINFO_NOT_REGISTERED = 0xE0000208u;

// The first version of the driver information record, without the
// driver's date and version; the driver calls take either version.
struct SP_DRVINFO_DATA_V1_W {
    DWORD cbSize;
    DWORD DriverType;
    ULONG_PTR Reserved;
    WCHAR Description[256];
    WCHAR MfgName[256];
    WCHAR ProviderName[256];
};
static_assert(sizeof(SP_DRVINFO_DATA_V1_W) == 1552);

// A new element of the set: `deviceName` is the middle part of a generated
// instance id with DICD_GENERATE_ID, else a whole instance id
// (ERROR_DEVINST_ALREADY_EXISTS when a device has it). Its class must be
// the set's when the set has one.
BOOL SetupDiCreateDeviceInfoW(HDEVINFO set, PCWSTR deviceName, const GUID* classGuid, PCWSTR description,
                              HWND parent, DWORD flags, PSP_DEVINFO_DATA device);
// Registers a new element (ERROR_INVALID_PARAMETER for any other device);
// no duplicates are ever found.
BOOL SetupDiRegisterDeviceInfo(HDEVINFO set, PSP_DEVINFO_DATA device, DWORD flags, PVOID compareProc,
                               PVOID compareContext, PSP_DEVINFO_DATA duplicate);
// Selects the driver of the device's class-driver list that the record
// names (as SetupDiEnumDriverInfoW filled it).
BOOL SetupDiSetSelectedDriverW(HDEVINFO set, PSP_DEVINFO_DATA device, PSP_DRVINFO_DATA_W driver);
// DIF_INSTALLDEVICE only (ERROR_INVALID_PARAMETER otherwise): installs the
// selected driver (ERROR_NO_DRIVER_SELECTED without one) on a registered
// device (ERROR_DEVINFO_NOT_REGISTERED).
BOOL SetupDiCallClassInstaller(DI_FUNCTION function, HDEVINFO set, PSP_DEVINFO_DATA device);
