// The simulated machine's registry: keys that its description lists (none by
// default), opened and enumerated by name, created and deleted while the
// machine runs (a newly loaded machine starts from its description again).
//
// Key names are compared ignoring case. A described key "A\B\C" also makes
// its parents "A" and "A\B" exist. Subkeys are enumerated in the order of
// their upper-cased names. The calls return their error code (ERROR_SUCCESS
// on success) and leave the thread's last error alone.
#pragma once

#include <cstdint>

#include "platform/types.h"

struct HKEY__;
using HKEY = HKEY__*;
using PHKEY = HKEY*;
using REGSAM = DWORD;
using LSTATUS = LONG;

#define HKEY_LOCAL_MACHINE (reinterpret_cast<HKEY>(static_cast<intptr_t>(static_cast<LONG>(0x80000002u))))

constexpr REGSAM KEY_QUERY_VALUE = 0x0001;
constexpr REGSAM KEY_SET_VALUE = 0x0002;
constexpr REGSAM KEY_CREATE_SUB_KEY = 0x0004;
constexpr REGSAM KEY_ENUMERATE_SUB_KEYS = 0x0008;
constexpr REGSAM KEY_NOTIFY = 0x0010;
constexpr REGSAM KEY_READ = 0x00020019;
constexpr REGSAM KEY_ALL_ACCESS = 0x000F003F;

constexpr DWORD REG_OPTION_NON_VOLATILE = 0;
constexpr DWORD REG_OPTION_VOLATILE = 1;
constexpr DWORD REG_CREATED_NEW_KEY = 1;
constexpr DWORD REG_OPENED_EXISTING_KEY = 2;

// Opens `subKey` below `key` (null or "" opens `key` itself again). Fails
// with ERROR_FILE_NOT_FOUND when the key does not exist,
// ERROR_ACCESS_DENIED when its security does not grant `desired`
// (platform/registry_security.h) and ERROR_INVALID_HANDLE for a key handle
// that is not open.
LSTATUS RegOpenKeyExA(HKEY key, LPCSTR subKey, DWORD options, REGSAM desired, PHKEY result);
LSTATUS RegOpenKeyExW(HKEY key, LPCWSTR subKey, DWORD options, REGSAM desired, PHKEY result);
// Opens `subKey` below `key`, first creating it and its missing parents;
// *disposition tells REG_CREATED_NEW_KEY from REG_OPENED_EXISTING_KEY. A
// volatile key is kept like any other while the machine runs. A new key
// lets anyone do anything; an existing one must grant `desired`
// (ERROR_ACCESS_DENIED).
LSTATUS RegCreateKeyExW(HKEY key, LPCWSTR subKey, DWORD reserved, LPWSTR className, DWORD options, REGSAM desired,
                        LPVOID security, PHKEY result, LPDWORD disposition);
// Deletes `subKey` below `key` with its values: ERROR_FILE_NOT_FOUND when it
// does not exist, ERROR_ACCESS_DENIED while it has subkeys or when its
// security does not grant DELETE.
LSTATUS RegDeleteKeyW(HKEY key, LPCWSTR subKey);
// HKEY_LOCAL_MACHINE of the named machine: a null or empty name, or the
// simulated machine's own name (with or without a leading "\\"), gives
// the simulated machine's; any other name fails with ERROR_BAD_NETPATH.
LSTATUS RegConnectRegistryW(LPCWSTR machineName, HKEY key, PHKEY result);
// The name of the subkey at `index` into `name` (*nameChars: the buffer's
// size in characters; on success the name's length without the zero).
// ERROR_NO_MORE_ITEMS past the last subkey, ERROR_MORE_DATA when the name
// does not fit, ERROR_ACCESS_DENIED when the key was opened without
// KEY_ENUMERATE_SUB_KEYS. Keys have no class (an empty text) and their last
// write time is zero.
LSTATUS RegEnumKeyExA(HKEY key, DWORD index, LPSTR name, LPDWORD nameChars, LPDWORD reserved, LPSTR className,
                      LPDWORD classChars, LPFILETIME lastWriteTime);
LSTATUS RegEnumKeyExW(HKEY key, DWORD index, LPWSTR name, LPDWORD nameChars, LPDWORD reserved, LPWSTR className,
                      LPDWORD classChars, LPFILETIME lastWriteTime);
// Closes an opened key; closing a root key does nothing.
LSTATUS RegCloseKey(HKEY key);
