// The configuration manager: device interface lists of an interface class,
// the properties of an interface and of a device node, and walks of the
// device-node tree (parent, first child, next sibling). The simulated machine
// supplies the tree from its storage adapters, their disks and IDE channels.
#pragma once

#include "platform/guid.h"
#include "platform/types.h"

using CONFIGRET = DWORD;
using DEVINST = DWORD;
using PDEVINST = DEVINST*;
using DEVPROPTYPE = ULONG;
using DEVPROPID = ULONG;
using DEVINSTID_W = WCHAR*;
using PZZWSTR = WCHAR*;

struct DEVPROPKEY {
    GUID fmtid;
    DEVPROPID pid;
};
static_assert(sizeof(DEVPROPKEY) == 20);

inline bool operator==(const DEVPROPKEY& a, const DEVPROPKEY& b) { return a.fmtid == b.fmtid && a.pid == b.pid; }

constexpr CONFIGRET CR_SUCCESS = 0x00;
constexpr CONFIGRET CR_INVALID_POINTER = 0x03;
constexpr CONFIGRET CR_INVALID_FLAG = 0x04;
constexpr CONFIGRET CR_INVALID_DEVNODE = 0x05;
constexpr CONFIGRET CR_NO_SUCH_DEVNODE = 0x0D;
constexpr CONFIGRET CR_FAILURE = 0x13;
constexpr CONFIGRET CR_BUFFER_SMALL = 0x1A;
constexpr CONFIGRET CR_INVALID_DATA = 0x1F;
constexpr CONFIGRET CR_NO_SUCH_VALUE = 0x25;
constexpr CONFIGRET CR_NO_SUCH_DEVICE_INTERFACE = 0x37;

constexpr ULONG CM_GET_DEVICE_INTERFACE_LIST_PRESENT = 0x00000000;
constexpr ULONG CM_LOCATE_DEVNODE_NORMAL = 0x00000000;

constexpr DEVPROPTYPE DEVPROP_TYPE_EMPTY = 0x00000000;
constexpr DEVPROPTYPE DEVPROP_TYPE_UINT32 = 0x00000007;
constexpr DEVPROPTYPE DEVPROP_TYPE_STRING = 0x00000012;
constexpr DEVPROPTYPE DEVPROP_TYPE_STRING_LIST = 0x00002012;

// {2ACCFE60-C130-11D2-B082-00A0C91EFB8B}: storage ports (adapters).
inline constexpr GUID GUID_DEVINTERFACE_STORAGEPORT = {
    0x2ACCFE60, 0xC130, 0x11D2, {0xB0, 0x82, 0x00, 0xA0, 0xC9, 0x1E, 0xFB, 0x8B}};
// {53F56307-B6BF-11D0-94F2-00A0C91EFB8B}: disks.
inline constexpr GUID GUID_DEVINTERFACE_DISK = {
    0x53F56307, 0xB6BF, 0x11D0, {0x94, 0xF2, 0x00, 0xA0, 0xC9, 0x1E, 0xFB, 0x8B}};

// Device properties: {A45C254E-DF1C-4EFD-8020-67D146A850E0} with their ids.
inline constexpr GUID DEVPKEY_DEVICE_PROPERTIES = {
    0xA45C254E, 0xDF1C, 0x4EFD, {0x80, 0x20, 0x67, 0xD1, 0x46, 0xA8, 0x50, 0xE0}};
inline constexpr DEVPROPKEY DEVPKEY_Device_DeviceDesc = {DEVPKEY_DEVICE_PROPERTIES, 2};     // string
inline constexpr DEVPROPKEY DEVPKEY_Device_HardwareIds = {DEVPKEY_DEVICE_PROPERTIES, 3};    // string list
inline constexpr DEVPROPKEY DEVPKEY_Device_Service = {DEVPKEY_DEVICE_PROPERTIES, 6};        // string
inline constexpr DEVPROPKEY DEVPKEY_Device_LocationInfo = {DEVPKEY_DEVICE_PROPERTIES, 15};  // string
inline constexpr DEVPROPKEY DEVPKEY_Device_UINumber = {DEVPKEY_DEVICE_PROPERTIES, 18};      // uint32
// {78C34FC8-104A-4ACA-9EA4-524D52996E57}, 256: the device-instance id (string).
inline constexpr DEVPROPKEY DEVPKEY_Device_InstanceId = {
    {0x78C34FC8, 0x104A, 0x4ACA, {0x9E, 0xA4, 0x52, 0x4D, 0x52, 0x99, 0x6E, 0x57}}, 256};
// {A8B865DD-2E3D-4094-AD97-E593A70C75D6}, 3: the driver's version (string).
inline constexpr DEVPROPKEY DEVPKEY_Device_DriverVersion = {
    {0xA8B865DD, 0x2E3D, 0x4094, {0xAD, 0x97, 0xE5, 0x93, 0xA7, 0x0C, 0x75, 0xD6}}, 3};

// The size in characters of the interface list of a class: NUL-terminated
// paths followed by one more NUL. deviceId null: interfaces of every device.
CONFIGRET CM_Get_Device_Interface_List_SizeW(PULONG length, const GUID* interfaceClass, DEVINSTID_W deviceId,
                                             ULONG flags);
// The list itself; CR_BUFFER_SMALL when `length` characters do not hold it.
CONFIGRET CM_Get_Device_Interface_ListW(const GUID* interfaceClass, DEVINSTID_W deviceId, PZZWSTR buffer,
                                        ULONG length, ULONG flags);
// A property of a device interface, by path. `size` is in bytes: with a null
// or too small buffer the call answers CR_BUFFER_SMALL and sets it to the
// size needed; an unknown property gives CR_NO_SUCH_VALUE, an unknown path
// CR_NO_SUCH_DEVICE_INTERFACE. Strings are UTF-16 with their NUL; a string
// list ends with one more NUL.
CONFIGRET CM_Get_Device_Interface_PropertyW(LPCWSTR interfacePath, const DEVPROPKEY* key, DEVPROPTYPE* type,
                                            BYTE* buffer, PULONG size, ULONG flags);
// The device node of a device-instance id (compared without regard to case).
CONFIGRET CM_Locate_DevNodeW(PDEVINST node, DEVINSTID_W deviceId, ULONG flags);
// A property of a device node, sized and answered as the interface property.
CONFIGRET CM_Get_DevNode_PropertyW(DEVINST node, const DEVPROPKEY* key, DEVPROPTYPE* type, BYTE* buffer,
                                   PULONG size, ULONG flags);
// Tree walks: CR_NO_SUCH_DEVNODE when there is no such relative.
CONFIGRET CM_Get_Parent(PDEVINST parent, DEVINST node, ULONG flags);
CONFIGRET CM_Get_Child(PDEVINST child, DEVINST node, ULONG flags);
CONFIGRET CM_Get_Sibling(PDEVINST sibling, DEVINST node, ULONG flags);
// The device-instance id of a node: its length in characters without the
// NUL, then the id; CR_BUFFER_SMALL when `length` characters do not hold it
// (an id exactly `length` long is copied without its NUL).
CONFIGRET CM_Get_Device_ID_Size(PULONG length, DEVINST node, ULONG flags);
CONFIGRET CM_Get_Device_IDW(DEVINST node, PWSTR buffer, ULONG length, ULONG flags);
