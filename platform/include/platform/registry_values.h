// Values of the simulated machine's registry keys: those the description
// gives them (texts and lists of texts), then those written while the
// machine runs (any type).
#pragma once

#include "platform/registry.h"
#include "platform/registry_value_types.h"

// Reads the value `valueName` of an open key: its type into *type, its data
// into data (texts in the ANSI code page, each with its zero; a list ends
// with one more zero). *dataSize: in, data's size in bytes; out, the bytes
// written, or the bytes needed when data is null (ERROR_SUCCESS) or too
// small (ERROR_MORE_DATA). ERROR_FILE_NOT_FOUND for a value the key does not
// hold, ERROR_ACCESS_DENIED when the key was opened without KEY_QUERY_VALUE,
// ERROR_INVALID_HANDLE for a key handle that is not open.
LSTATUS RegQueryValueExA(HKEY key, LPCSTR valueName, LPDWORD reserved, LPDWORD type, LPBYTE data,
                         LPDWORD dataSize);
LSTATUS RegQueryValueExW(HKEY key, LPCWSTR valueName, LPDWORD reserved, LPDWORD type, LPBYTE data,
                         LPDWORD dataSize);
// Writes a value of the key opened with KEY_SET_VALUE (ERROR_ACCESS_DENIED
// otherwise): text data is UTF-16, read up to its zero (a list up to its
// empty text); other data is kept as given.
LSTATUS RegSetValueExW(HKEY key, LPCWSTR valueName, DWORD reserved, DWORD type, const BYTE* data, DWORD size);
// ERROR_FILE_NOT_FOUND for a value the key does not hold.
LSTATUS RegDeleteValueW(HKEY key, LPCWSTR valueName);
