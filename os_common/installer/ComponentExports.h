#pragma once

#include "platform/module.h"
#include "platform/types.h"

#define OSTREL_EXPORT __attribute__((visibility("default")))

// The functions the host calls, under their plain names.
extern "C" {
OSTREL_EXPORT int GetInterfaceVersion(int* version);
OSTREL_EXPORT int GetProperty(UINT id, void* out, UINT size, void* extra);
OSTREL_EXPORT int Install(UINT first, void* second, WCHAR* text, UINT capacity, void* language);
OSTREL_EXPORT BOOL DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved);
}
