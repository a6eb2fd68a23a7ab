// The library's exported functions and entry point. Everything runs on the
// host's thread; no exception crosses these functions.

#include <exception>
#include <memory>
#include <vector>

#include "os_common/installer/ComponentExports.h"
#include "os_common/installer/ComponentMain.h"
#include "os_common/installer/StorageInterfaceObject.h"
#include "os_common/logging/DebugTracer.h"
#include "platform/command_line.h"

namespace {

constexpr int kArgumentBytes = 1024;

int32_t installCalled = 0;

struct WideArgumentsDeleter {
    void operator()(LPWSTR* arguments) const { LocalFree(arguments); }
};

BOOL processAttach()
{
    // A library loaded again starts afresh.
    installCalled = 0;
    int count = 0;
    std::unique_ptr<LPWSTR, WideArgumentsDeleter> wide(CommandLineToArgvW(GetCommandLineW(), &count));
    if (!wide) {
        return FALSE;
    }
    try {
        std::vector<std::unique_ptr<char[]>> buffers;
        std::vector<char*> arguments;
        buffers.reserve(static_cast<size_t>(count));
        arguments.reserve(static_cast<size_t>(count));
        for (int i = 0; i < count; ++i) {
            buffers.push_back(std::make_unique<char[]>(kArgumentBytes));
            char* buffer = buffers.back().get();
            WideCharToMultiByte(CP_ACP, 0, wide.get()[i], -1, buffer, kArgumentBytes, nullptr, nullptr);
            // An argument too long for its buffer keeps what fits.
            buffer[kArgumentBytes - 1] = '\0';
            arguments.push_back(buffer);
        }
        wide.reset();
        getComponentMain()->InitFromCommandLine(count, arguments.data());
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
