#include "platform/module.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <memory>
#include <vector>

#include "path_mapping.h"
#include "platform/error.h"
#include "platform/file.h"
#include "platform/sync.h"
#include "platform/thread.h"
#include "scheduler.h"
#include "sim/machine.h"
#include "sim/modules.h"
#include "system_modules.h"
#include "text.h"

using plat::detail::noteCall;

namespace {

struct Module {
    std::u16string fileName;             // as GetModuleFileNameW gives it
    std::string host;                    // host file ("" for a simulated module)
    void* library = nullptr;             // dlopen handle
    const sim::ProcTable* table = nullptr;  // procedures of a simulated module
    int refs = 0;                        // LoadLibrary count; 0 for modules not loaded by it
    bool counted = false;                // loaded through LoadLibrary (FreeLibrary unloads it)
};

struct ModuleRegistry {
    // Modules are never freed: a handle may outlive its library, and a
    // module kept mapped for an abandoned thread must stay reachable.
    std::vector<Module*> modules;
};

ModuleRegistry& registry() {
    static auto* r = new ModuleRegistry;
    return *r;
}

// The loader lock, as Windows has it: one lock, recursive for the thread
// that holds it, around every look-up, load and unload, with DllMain run
// under it. It is a stand-in lock, so a thread waiting for it lets virtual
// time move; a killed thread still takes it (a release must not throw).
CRITICAL_SECTION loaderLock{};

class LoaderLock {
public:
    LoaderLock() { plat::detail::enterEvenIfKilled(&loaderLock); }
    ~LoaderLock() { LeaveCriticalSection(&loaderLock); }
    LoaderLock(const LoaderLock&) = delete;
    LoaderLock& operator=(const LoaderLock&) = delete;
};

HMODULE toHandle(Module* m) { return reinterpret_cast<HMODULE>(m); }

std::string realPath(const std::string& path) {
    char buffer[PATH_MAX];
    return ::realpath(path.c_str(), buffer) != nullptr ? std::string(buffer) : std::string();
}

std::u16string fileNameOf(const std::string& host) {
    std::u16string windows = plat::detail::hostToWindows(host);
    return windows.empty() ? plat::detail::utf8ToUtf16(host) : windows;
}

// Loader lock held.
Module* findByHandle(ModuleRegistry& r, HMODULE handle) {
    for (Module* m : r.modules) {
        if (toHandle(m) == handle) {
            return m;
        }
    }
    return nullptr;
}

// Loader lock held.
Module* findByHost(ModuleRegistry& r, const std::string& host) {
    for (Module* m : r.modules) {
        if (!m->host.empty() && m->host == host && m->library != nullptr) {
            return m;
        }
    }
    return nullptr;
}

// Loader lock held.
Module* executableModule(ModuleRegistry& r) {
    static Module* exe = nullptr;
    if (exe == nullptr) {
        exe = new Module;
        exe->host = plat::detail::executableHostPath();
        exe->fileName = fileNameOf(exe->host);
        exe->library = ::dlopen(nullptr, RTLD_NOW);
        r.modules.push_back(exe);
    }
    return exe;
}

// The name with Windows' default extension when its last element has none.
std::u16string withDefaultExtension(std::u16string_view name) {
    const size_t slash = name.find_last_of(u"\\/");
    const std::u16string_view base = slash == std::u16string_view::npos ? name : name.substr(slash + 1);
    std::u16string out(name);
    if (base.find(u'.') == std::u16string_view::npos) {
        out += u".dll";
    }
    return out;
}

std::u16string baseName(std::u16string_view name) {
    const size_t slash = name.find_last_of(u"\\/");
    return withDefaultExtension(slash == std::u16string_view::npos ? name : name.substr(slash + 1));
}

// Loader lock held.
Module* simulatedModule(ModuleRegistry& r, std::u16string_view name) {
    plat::detail::registerSystemModules();
    sim::currentMachine();  // the machine registers the modules it provides
    const std::u16string base = baseName(name);
    const sim::ProcTable* table = sim::findModule(plat::detail::utf16ToUtf8(base));
    if (table == nullptr) {
        return nullptr;
    }
    for (Module* m : r.modules) {
        if (m->table == table) {
            return m;
        }
    }
    auto* m = new Module;
    m->fileName = u"C:\\Windows\\System32\\" + base;
    m->table = table;
    r.modules.push_back(m);
    return m;
}

bool isFile(const std::string& host) {
    struct stat st;
    return !host.empty() && ::stat(host.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The host file of a library on the simulated machine's drives: a Windows
// path, or a bare name searched in the executable's folder (when it lies on a
// drive), the current directory, the system directory and the Windows
// directory (only the system directory with `systemOnly`). Nothing outside
// the drives is found, host paths included.
std::string locate(std::u16string_view name, bool systemOnly) {
    const std::u16string file = withDefaultExtension(name);
    auto onDrive = [](const std::u16string& path) {
        const plat::detail::MappedPath mapped = plat::detail::mapPath(path);
        return mapped.error == ERROR_SUCCESS && mapped.exists && isFile(mapped.host) ? mapped.host : std::string();
    };
    if (name.find_first_of(u"\\/:") != std::u16string_view::npos) {
        return onDrive(file);
    }
    std::vector<std::u16string> folders;
    WCHAR folder[MAX_PATH];
    if (!systemOnly) {
        const std::u16string exe = plat::detail::hostToWindows(plat::detail::executableHostPath());
        if (!exe.empty()) {
            folders.push_back(exe.substr(0, exe.rfind(u'\\')));
        }
        if (GetCurrentDirectoryW(MAX_PATH, folder) < MAX_PATH) {
            folders.emplace_back(folder);
        }
    }
    if (GetSystemDirectoryW(folder, MAX_PATH) < MAX_PATH) {
        folders.emplace_back(folder);
    }
    if (!systemOnly && GetWindowsDirectoryW(folder, MAX_PATH) < MAX_PATH) {
        folders.emplace_back(folder);
    }
    for (const std::u16string& dir : folders) {
        std::string host = onDrive(dir + u"\\" + file);
        if (!host.empty()) {
            return host;
        }
    }
    return {};
}

DllMainFunction entryOf(Module* m) {
    return m->library != nullptr ? reinterpret_cast<DllMainFunction>(::dlsym(m->library, "DllMain")) : nullptr;
}

} // namespace

namespace {

HMODULE load(LPCWSTR name, bool systemOnly) {
    if (!plat::mayPerformIo()) {
        return nullptr;
    }
    if (name == nullptr || *name == 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    ModuleRegistry& r = registry();
    LoaderLock loader;
    if (Module* simulated = simulatedModule(r, name)) {
        return toHandle(simulated);
    }
    const std::string host = realPath(locate(name, systemOnly));
    if (host.empty()) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    if (Module* loaded = findByHost(r, host)) {
        if (loaded->counted) {
            ++loaded->refs;
        }
        return toHandle(loaded);
    }
    void* library = ::dlopen(host.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        SetLastError(ERROR_BAD_EXE_FORMAT);
        return nullptr;
    }
    auto* module = new Module;
    module->host = host;
    module->fileName = fileNameOf(host);
    module->library = library;
    module->refs = 1;
    module->counted = true;
    r.modules.push_back(module);
    if (DllMainFunction entry = entryOf(module)) {
        if (!entry(reinterpret_cast<HINSTANCE>(module), DLL_PROCESS_ATTACH, nullptr)) {
            entry(reinterpret_cast<HINSTANCE>(module), DLL_PROCESS_DETACH, nullptr);
            module->refs = 0;
            ::dlclose(module->library);
            module->library = nullptr;
            SetLastError(ERROR_DLL_INIT_FAILED);
            return nullptr;
        }
    }
    return toHandle(module);
}

} // namespace

HMODULE LoadLibraryW(LPCWSTR name) {
    noteCall(__func__);
    return load(name, false);
}

HMODULE LoadLibraryExW(LPCWSTR name, HANDLE file, DWORD flags) {
    noteCall(__func__);
    if (file != nullptr || (flags != 0 && flags != LOAD_LIBRARY_SEARCH_SYSTEM32)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return load(name, flags == LOAD_LIBRARY_SEARCH_SYSTEM32);
}

HMODULE LoadLibraryA(LPCSTR name) {
    if (name == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    const std::u16string wide = plat::detail::ansiToUtf16(name);
    return LoadLibraryW(wide.c_str());
}

BOOL FreeLibrary(HMODULE handle) {
    noteCall(__func__);
    ModuleRegistry& r = registry();
    LoaderLock loader;
    Module* module = findByHandle(r, handle);
    if (module == nullptr || (module->library == nullptr && module->table == nullptr)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (!module->counted || --module->refs > 0) {
        return TRUE;
    }
    if (DllMainFunction entry = entryOf(module)) {
        entry(reinterpret_cast<HINSTANCE>(module), DLL_PROCESS_DETACH, nullptr);
    }
    // An abandoned thread may still be inside the library's code: keep it mapped.
    if (plat::abandonedThreadCount() == 0) {
        ::dlclose(module->library);
    }
    module->library = nullptr;
    return TRUE;
}

FARPROC GetProcAddress(HMODULE handle, LPCSTR name) {
    noteCall(__func__);
    if (name == nullptr || reinterpret_cast<uintptr_t>(name) < 0x10000) {
        SetLastError(ERROR_PROC_NOT_FOUND);  // lookups by ordinal are not supported
        return nullptr;
    }
    ModuleRegistry& r = registry();
    LoaderLock loader;
    Module* module = handle == nullptr ? executableModule(r) : findByHandle(r, handle);
    if (module == nullptr || (module->library == nullptr && module->table == nullptr)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    if (module->table != nullptr) {
        auto it = module->table->find(name);
        if (it != module->table->end()) {
            return it->second;
        }
        SetLastError(ERROR_PROC_NOT_FOUND);
        return nullptr;
    }
    void* symbol = ::dlsym(module->library, name);
    if (symbol == nullptr) {
        SetLastError(ERROR_PROC_NOT_FOUND);
        return nullptr;
    }
    return reinterpret_cast<FARPROC>(symbol);
}

namespace {

// Loader lock held.
Module* findByName(ModuleRegistry& r, std::u16string_view name) {
    if (Module* simulated = simulatedModule(r, name)) {
        return simulated;
    }
    const bool hasPath = name.find_first_of(u"\\/") != std::u16string_view::npos;
    const std::u16string wanted = hasPath ? std::u16string(name) : baseName(name);
    for (Module* m : r.modules) {
        if (m->library == nullptr) {
            continue;
        }
        const std::u16string candidate = hasPath ? m->fileName : baseName(m->fileName);
        if (plat::detail::equalsIgnoringCase(candidate, wanted)) {
            return m;
        }
    }
    return nullptr;
}

// Loader lock held.
Module* findByAddress(ModuleRegistry& r, const void* address) {
    Dl_info info{};
    if (::dladdr(address, &info) == 0 || info.dli_fname == nullptr) {
        return nullptr;
    }
    const std::string host = realPath(info.dli_fname);
    Module* exe = executableModule(r);
    if (host == exe->host) {
        return exe;
    }
    if (Module* loaded = findByHost(r, host)) {
        return loaded;
    }
    // A library the process linked to rather than loaded.
    auto* m = new Module;
    m->host = host;
    m->fileName = fileNameOf(host);
    m->library = ::dlopen(host.c_str(), RTLD_NOW | RTLD_NOLOAD);
    r.modules.push_back(m);
    return m->library != nullptr ? m : nullptr;
}

} // namespace

HMODULE GetModuleHandleW(LPCWSTR name) {
    noteCall(__func__);
    ModuleRegistry& r = registry();
    LoaderLock loader;
    if (name == nullptr) {
        return toHandle(executableModule(r));
    }
    Module* module = findByName(r, name);
    if (module == nullptr) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    return toHandle(module);
}

HMODULE GetModuleHandleA(LPCSTR name) {
    if (name == nullptr) {
        return GetModuleHandleW(nullptr);
    }
    const std::u16string wide = plat::detail::ansiToUtf16(name);
    return GetModuleHandleW(wide.c_str());
}

BOOL GetModuleHandleExW(DWORD flags, LPCWSTR name, HMODULE* handle) {
    noteCall(__func__);
    if (handle == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *handle = nullptr;
    ModuleRegistry& r = registry();
    LoaderLock loader;
    Module* module = nullptr;
    if (name == nullptr) {
        module = executableModule(r);
    } else if ((flags & GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS) != 0) {
        module = findByAddress(r, name);
    } else {
        module = findByName(r, name);
    }
    if (module == nullptr) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return FALSE;
    }
    if (module->counted && (flags & (GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT | GET_MODULE_HANDLE_EX_FLAG_PIN)) == 0) {
        ++module->refs;
    }
    if ((flags & GET_MODULE_HANDLE_EX_FLAG_PIN) != 0) {
        module->counted = false;  // never unloaded
    }
    *handle = toHandle(module);
    return TRUE;
}

namespace {

// The file name of a module; false (ERROR_MOD_NOT_FOUND) when there is none.
bool moduleFileName(HMODULE handle, std::u16string* name) {
    ModuleRegistry& r = registry();
    LoaderLock loader;
    Module* module = handle == nullptr ? executableModule(r) : findByHandle(r, handle);
    if (module == nullptr || (module->library == nullptr && module->table == nullptr)) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return false;
    }
    *name = module->fileName;
    return true;
}

// Copies a name the way GetModuleFileName does: cut to the buffer and
// zero-terminated, answering the size and ERROR_INSUFFICIENT_BUFFER when cut.
template <class Char>
DWORD copyName(const std::basic_string<Char>& name, Char* buffer, DWORD size) {
    if (buffer == nullptr || size == 0) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    if (name.size() < size) {
        std::copy(name.begin(), name.end(), buffer);
        buffer[name.size()] = 0;
        return static_cast<DWORD>(name.size());
    }
    std::copy(name.begin(), name.begin() + (size - 1), buffer);
    buffer[size - 1] = 0;
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return size;
}

} // namespace

DWORD GetModuleFileNameW(HMODULE handle, LPWSTR buffer, DWORD size) {
    noteCall(__func__);
    std::u16string name;
    return moduleFileName(handle, &name) ? copyName(name, buffer, size) : 0;
}

DWORD GetModuleFileNameA(HMODULE handle, LPSTR buffer, DWORD size) {
    std::u16string name;
    return moduleFileName(handle, &name) ? copyName(plat::detail::utf16ToAnsi(name), buffer, size) : 0;
}
