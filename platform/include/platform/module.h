// Loading libraries. LoadLibraryW opens a shared library and calls its
// exported DllMain with DLL_PROCESS_ATTACH; FreeLibrary calls it with
// DLL_PROCESS_DETACH and then closes it. Names the simulated machine provides
// resolve to simulated modules.
#pragma once

#include "platform/types.h"

constexpr DWORD DLL_PROCESS_DETACH = 0;
constexpr DWORD DLL_PROCESS_ATTACH = 1;
constexpr DWORD DLL_THREAD_ATTACH = 2;
constexpr DWORD DLL_THREAD_DETACH = 3;

constexpr DWORD GET_MODULE_HANDLE_EX_FLAG_PIN = 0x1u;
constexpr DWORD GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT = 0x2u;
constexpr DWORD GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS = 0x4u;

using FARPROC = void (*)();
// The entry point every loadable library exports (with C linkage).
using DllMainFunction = BOOL (*)(HINSTANCE, DWORD, LPVOID);

constexpr DWORD LOAD_LIBRARY_SEARCH_SYSTEM32 = 0x00000800u;

HMODULE LoadLibraryW(LPCWSTR name);
// `file` must be null. Flags 0 load as LoadLibraryW; with
// LOAD_LIBRARY_SEARCH_SYSTEM32 a bare name is looked for in the system
// directory only. Other flags fail with ERROR_INVALID_PARAMETER.
HMODULE LoadLibraryExW(LPCWSTR name, HANDLE file, DWORD flags);
HMODULE LoadLibraryA(LPCSTR name);
BOOL FreeLibrary(HMODULE module);
FARPROC GetProcAddress(HMODULE module, LPCSTR name);
// A null name gives the executable's module.
HMODULE GetModuleHandleW(LPCWSTR name);
HMODULE GetModuleHandleA(LPCSTR name);
// With GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, name is an address inside the module.
BOOL GetModuleHandleExW(DWORD flags, LPCWSTR name, HMODULE* module);
// The module's file as a Windows path (a null module is the executable).
DWORD GetModuleFileNameW(HMODULE module, LPWSTR buffer, DWORD size);
DWORD GetModuleFileNameA(HMODULE module, LPSTR buffer, DWORD size);
