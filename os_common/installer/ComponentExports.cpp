// The library's exported functions and entry point. Everything runs on the
// host's thread; no exception crosses these functions.

#include <exception>

#include "os_common/installer/CommandLineArguments.h"
#include "os_common/installer/ComponentExports.h"
#include "os_common/installer/ComponentMain.h"
#include "os_common/installer/StorageInterfaceObject.h"
#include "os_common/logging/DebugTracer.h"

namespace {

int32_t installCalled = 0;

BOOL processAttach()
{
    // A library loaded again starts afresh.
    installCalled = 0;
    try {
        Ostrel::CommandLineArguments arguments;
        if (!arguments.valid()) {
            return FALSE;
        }
        getComponentMain()->InitFromCommandLine(arguments.count(), arguments.argv());
    } catch (...) {
        // The load goes on; Install reports the start-up that did not complete.
    }
    return TRUE;
}

BOOL processDetach()
{
    try {
        ComponentMain* component = getComponentMain();
        DebugTracer::setTracerTarget(nullptr);
        if (installCalled == 0) {
            component->CleanUpRun();
        }
    } catch (...) {
        // Unloading goes on whatever the clean-up met.
    }
    try {
        deleteComponentMain();
    } catch (...) {
    }
    deleteStorageInterfaceObject();
    return TRUE;
}

} // namespace

extern "C" {

OSTREL_EXPORT int GetInterfaceVersion(int* version)
{
    if (version != nullptr) {
        *version = 100;
    }
    return 1;
}

OSTREL_EXPORT int GetProperty(UINT id, void* out, UINT size, void* extra)
{
    try {
        return getComponentMain()->GetProperty(id, out, size, static_cast<const WCHAR*>(extra));
    } catch (...) {
        return 0;
    }
}

OSTREL_EXPORT int Install(UINT first, void* second, WCHAR* text, UINT capacity, void* language)
{
    installCalled = 1;
    try {
        return getComponentMain()->Install(first, second, text, capacity, static_cast<const WCHAR*>(language));
    } catch (...) {
        return 0;
    }
}

OSTREL_EXPORT BOOL DllMain(HINSTANCE, DWORD reason, LPVOID)
{
    switch (reason) {
    case DLL_PROCESS_ATTACH:
        return processAttach();
    case DLL_PROCESS_DETACH:
        return processDetach();
    default:
        return TRUE;
    }
}

} // extern "C"
