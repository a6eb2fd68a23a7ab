// File version resources: the version block of a file (the simulated
// machine gives driver files a language / code page pair and string values)
// and the values inside it.
#pragma once

#include "platform/types.h"

// The fixed part of a version block (query "\"). The simulated machine takes
// the file and product versions from the leading "a.b.c.d" numbers of the
// described FileVersion string (missing numbers are 0).
struct VS_FIXEDFILEINFO {
    DWORD dwSignature;  // 0xFEEF04BD
    DWORD dwStrucVersion;
    DWORD dwFileVersionMS;
    DWORD dwFileVersionLS;
    DWORD dwProductVersionMS;
    DWORD dwProductVersionLS;
    DWORD dwFileFlagsMask;
    DWORD dwFileFlags;
    DWORD dwFileOS;
    DWORD dwFileType;
    DWORD dwFileSubtype;
    DWORD dwFileDateMS;
    DWORD dwFileDateLS;
};

// The size of the file's version block; 0 (with the last error) when the
// file is missing or carries none. `handle` is set to 0.
DWORD GetFileVersionInfoSizeA(LPCSTR fileName, LPDWORD handle);
// Copies the version block (at most `length` bytes).
BOOL GetFileVersionInfoA(LPCSTR fileName, DWORD handle, DWORD length, LPVOID data);
// A value of a version block: "\" gives the VS_FIXEDFILEINFO,
// "\VarFileInfo\Translation" gives the pairs of
// 16-bit language and code page; "\StringFileInfo\llllcccc\Name" gives a
// NUL-terminated string (`length` in characters, NUL included). The pointer
// points into the block.
BOOL VerQueryValueA(LPCVOID block, LPCSTR subBlock, LPVOID* buffer, UINT* length);
