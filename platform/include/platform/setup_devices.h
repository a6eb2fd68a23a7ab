// Device installation (setupapi): device information sets of the present
// devices, their registry properties and install parameters, and the list
// of the driver installed on each device.
//
// The devices are the nodes of the configuration manager's device-node tree
// (platform/config_manager.h), in tree order (a node, then its children),
// the root "HTREE\ROOT\0" included. The root devices of legacy drivers
// ("ROOT\LEGACY_<service>\…") are of the setup class "LegacyDriver"; any
// other device's setup class follows from its service: "disk" the disk
// drives, "ATAPI" and "pciide" the IDE controllers, any other the SCSI
// adapters; a node without a service (the root) has no class and is listed
// only with DIGCF_ALLCLASSES. A set shows the device nodes as they were when
// it was made (platform/setup_device_removal.h removes them). A device with a service
// and a driver version runs an installed driver: its description is the
// node's, its version the node's driver version, its INF file
// "C:\Windows\INF\<service>.inf" (lower case) with the install section
// "<service>_Inst"; the driver's hardware id list is the node's. A device
// without either has no driver, and its driver lists stay empty. The
// compatible-driver list holds only that installed driver. Calls fail with
// their last error set; records are checked by their cbSize as Windows does.
#pragma once

#include "platform/config_manager.h"
#include "platform/registry_value_types.h"
#include "platform/types.h"

struct HWND__;
using HWND = HWND__*;
using HDEVINFO = void*;

constexpr DWORD DIGCF_PRESENT = 0x00000002;
constexpr DWORD DIGCF_ALLCLASSES = 0x00000004;

constexpr DWORD SPDIT_CLASSDRIVER = 0x00000001;
constexpr DWORD SPDIT_COMPATDRIVER = 0x00000002;

// FlagsEx of the device install parameters: driver lists hold only the
// installed driver.
constexpr DWORD DI_FLAGSEX_INSTALLEDDRIVER = 0x04000000;
// Flags of the driver install parameters: the driver is installed on the device.
constexpr DWORD DNF_INSTALLEDDRIVER = 0x00040000;

// Device registry properties.
constexpr DWORD SPDRP_DEVICEDESC = 0x00000000;
constexpr DWORD SPDRP_HARDWAREID = 0x00000001;
constexpr DWORD SPDRP_SERVICE = 0x00000004;

constexpr DWORD ERROR_INVALID_USER_BUFFER = 1784;
constexpr DWORD ERROR_NO_SUCH_DEVINST = 0xE000020Bu;

// {4D36E97B-E325-11CE-BFC1-08002BE10318}, {4D36E96A-…}, {4D36E967-…},
// {8ECC055D-047F-11D1-A537-0000F8753ED1}.
inline constexpr GUID GUID_DEVCLASS_SCSIADAPTER = {
    0x4D36E97B, 0xE325, 0x11CE, {0xBF, 0xC1, 0x08, 0x00, 0x2B, 0xE1, 0x03, 0x18}};
inline constexpr GUID GUID_DEVCLASS_HDC = {
    0x4D36E96A, 0xE325, 0x11CE, {0xBF, 0xC1, 0x08, 0x00, 0x2B, 0xE1, 0x03, 0x18}};
inline constexpr GUID GUID_DEVCLASS_DISKDRIVE = {
    0x4D36E967, 0xE325, 0x11CE, {0xBF, 0xC1, 0x08, 0x00, 0x2B, 0xE1, 0x03, 0x18}};
inline constexpr GUID GUID_DEVCLASS_LEGACYDRIVER = {
    0x8ECC055D, 0x047F, 0x11D1, {0xA5, 0x37, 0x00, 0x00, 0xF8, 0x75, 0x3E, 0xD1}};

struct SP_DEVINFO_DATA {
    DWORD cbSize;
    GUID ClassGuid;
    DWORD DevInst;  // the configuration manager's node handle
    ULONG_PTR Reserved;
};
static_assert(sizeof(SP_DEVINFO_DATA) == 32);
using PSP_DEVINFO_DATA = SP_DEVINFO_DATA*;

struct SP_DEVINSTALL_PARAMS_W {
    DWORD cbSize;
    DWORD Flags;
    DWORD FlagsEx;
    HWND hwndParent;
    void* InstallMsgHandler;
    PVOID InstallMsgHandlerContext;
    void* FileQueue;
    ULONG_PTR ClassInstallReserved;
    DWORD Reserved;
    WCHAR DriverPath[MAX_PATH];
};
static_assert(sizeof(SP_DEVINSTALL_PARAMS_W) == 584);
using PSP_DEVINSTALL_PARAMS_W = SP_DEVINSTALL_PARAMS_W*;

struct SP_DRVINFO_DATA_V2_W {
    DWORD cbSize;
    DWORD DriverType;
    ULONG_PTR Reserved;
    WCHAR Description[256];
    WCHAR MfgName[256];
    WCHAR ProviderName[256];
    FILETIME DriverDate;
    DWORDLONG DriverVersion;
};
static_assert(sizeof(SP_DRVINFO_DATA_V2_W) == 1568);
using SP_DRVINFO_DATA_W = SP_DRVINFO_DATA_V2_W;
using PSP_DRVINFO_DATA_W = SP_DRVINFO_DATA_W*;

struct SP_DRVINFO_DETAIL_DATA_W {
    DWORD cbSize;
    FILETIME InfDate;
    DWORD CompatIDsOffset;
    DWORD CompatIDsLength;
    ULONG_PTR Reserved;
    WCHAR SectionName[256];
    WCHAR InfFileName[MAX_PATH];
    WCHAR DrvDescription[256];
    WCHAR HardwareID[1];  // the driver's id list, as long as it is
};
static_assert(sizeof(SP_DRVINFO_DETAIL_DATA_W) == 1584);
using PSP_DRVINFO_DETAIL_DATA_W = SP_DRVINFO_DETAIL_DATA_W*;

struct SP_DRVINSTALL_PARAMS {
    DWORD cbSize;
    DWORD Rank;
    DWORD Flags;
    DWORD_PTR PrivateData;
    DWORD Reserved;
};
static_assert(sizeof(SP_DRVINSTALL_PARAMS) == 32);
using PSP_DRVINSTALL_PARAMS = SP_DRVINSTALL_PARAMS*;

// The present devices of a class, or of every class with DIGCF_ALLCLASSES
// (classGuid then ignored). DIGCF_PRESENT is required; no enumerator is
// supported. INVALID_HANDLE_VALUE on failure.
HDEVINFO SetupDiGetClassDevsW(const GUID* classGuid, PCWSTR enumerator, HWND parent, DWORD flags);
BOOL SetupDiDestroyDeviceInfoList(HDEVINFO set);
// The device at `index`; ERROR_NO_MORE_ITEMS past the last one.
BOOL SetupDiEnumDeviceInfo(HDEVINFO set, DWORD index, PSP_DEVINFO_DATA device);
// A device property: ERROR_INVALID_DATA when the device lacks it,
// ERROR_INSUFFICIENT_BUFFER (buffer untouched, *requiredSize set) when
// `bufferSize` bytes do not hold it.
BOOL SetupDiGetDeviceRegistryPropertyW(HDEVINFO set, PSP_DEVINFO_DATA device, DWORD property, PDWORD dataType,
                                       BYTE* buffer, DWORD bufferSize, PDWORD requiredSize);
BOOL SetupDiGetDeviceInstallParamsW(HDEVINFO set, PSP_DEVINFO_DATA device, PSP_DEVINSTALL_PARAMS_W params);
BOOL SetupDiSetDeviceInstallParamsW(HDEVINFO set, PSP_DEVINFO_DATA device, PSP_DEVINSTALL_PARAMS_W params);
// Driver lists of one device: only SPDIT_COMPATDRIVER lists are built.
BOOL SetupDiBuildDriverInfoList(HDEVINFO set, PSP_DEVINFO_DATA device, DWORD driverType);
BOOL SetupDiDestroyDriverInfoList(HDEVINFO set, PSP_DEVINFO_DATA device, DWORD driverType);
// The driver at `index` of a built list; ERROR_NO_MORE_ITEMS past its end.
BOOL SetupDiEnumDriverInfoW(HDEVINFO set, PSP_DEVINFO_DATA device, DWORD driverType, DWORD index,
                            PSP_DRVINFO_DATA_W driver);
BOOL SetupDiGetDriverInstallParamsW(HDEVINFO set, PSP_DEVINFO_DATA device, PSP_DRVINFO_DATA_W driver,
                                    PSP_DRVINSTALL_PARAMS params);
// The driver's detail; when `detailSize` bytes do not hold the whole id
// list the fixed part is filled, *requiredSize set and the call fails with
// ERROR_INSUFFICIENT_BUFFER.
BOOL SetupDiGetDriverInfoDetailW(HDEVINFO set, PSP_DEVINFO_DATA device, PSP_DRVINFO_DATA_W driver,
                                 PSP_DRVINFO_DETAIL_DATA_W detail, DWORD detailSize, PDWORD requiredSize);
