// The simulated machine's environment, looked up ignoring case.
// The process's real environment is never read here.
#pragma once

#include "platform/types.h"

DWORD GetEnvironmentVariableW(LPCWSTR name, LPWSTR buffer, DWORD size);
DWORD GetEnvironmentVariableA(LPCSTR name, LPSTR buffer, DWORD size);
// A null value removes the variable.
BOOL SetEnvironmentVariableW(LPCWSTR name, LPCWSTR value);
BOOL SetEnvironmentVariableA(LPCSTR name, LPCSTR value);
// Replaces every %NAME% of a defined variable; an undefined one stays as it is.
// Returns the characters needed including the terminating zero.
DWORD ExpandEnvironmentStringsW(LPCWSTR source, LPWSTR destination, DWORD size);
DWORD ExpandEnvironmentStringsA(LPCSTR source, LPSTR destination, DWORD size);

// Run-time library style. The returned text stays valid until the variable
// is changed or removed.
const WCHAR* _wgetenv(const WCHAR* name);
// An empty value removes the variable; 0 on success, an errno value otherwise.
int _putenv_s(const char* name, const char* value);
int _wputenv_s(const WCHAR* name, const WCHAR* value);

namespace plat {

// The variable's value in the ANSI code page, or null when undefined.
const char* getenv(const char* name);

} // namespace plat
