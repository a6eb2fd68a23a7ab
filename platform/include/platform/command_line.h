// The process command line and code-page conversion.
#pragma once

#include "platform/types.h"

constexpr UINT CP_ACP = 0;
constexpr UINT CP_OEMCP = 1;
constexpr UINT CP_THREAD_ACP = 3;
constexpr UINT CP_1252 = 1252;
constexpr UINT CP_UTF8 = 65001;

constexpr DWORD MB_ERR_INVALID_CHARS = 0x00000008u;
constexpr DWORD WC_NO_BEST_FIT_CHARS = 0x00000400u;
constexpr DWORD WC_ERR_INVALID_CHARS = 0x00000080u;

using HLOCAL = void*;

LPWSTR GetCommandLineW();
LPSTR GetCommandLineA();
// Splits by the Windows rules. The result is one LocalFree-able block.
LPWSTR* CommandLineToArgvW(LPCWSTR commandLine, int* count);
HLOCAL LocalFree(HLOCAL memory);
HLOCAL LocalAlloc(UINT flags, SIZE_T bytes);

// The ANSI code page is Windows-1252; what it cannot hold becomes the
// default character ('?'). Code page 65001 is UTF-8.
int WideCharToMultiByte(UINT codePage, DWORD flags, LPCWSTR source, int sourceLength, LPSTR destination,
                        int destinationSize, LPCSTR defaultChar, BOOL* usedDefaultChar);
int MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR source, int sourceLength, LPWSTR destination,
                        int destinationSize);
UINT GetACP();
UINT GetOEMCP();
