#include "platform/module.h"

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <vector>

#include "path_mapping.h"
#include "platform/error.h"
#include "platform/file.h"
#include "platform/thread.h"
#include "sim/modules.h"
#include "system_modules.h"
#include "text.h"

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
    std::mutex mutex;
    // Modules are never freed: a handle may outlive its library, and a
    // module kept mapped for an abandoned thread must stay reachable.
    std::vector<Module*> modules;
};

ModuleRegistry& registry() {
    static auto* r = new ModuleRegistry;
    return *r;
}

HMODULE toHandle(Module* m) { return reinterpret_cast<HMODULE>(m); }

std::string realPath(const std::string& path) {
    char buffer[PATH_MAX];
    return ::realpath(path.c_str(), buffer) != nullptr ? std::string(buffer) : std::string();
}

std::u16string fileNameOf(const std::string& host) {
    std::u16string windows = plat::detail::hostToWindows(host);
    return windows.empty() ? plat::detail::utf8ToUtf16(host) : windows;
}

std::string executablePath() {
    char buffer[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0) {
        return {};
    }
    buffer[n] = 0;
    return buffer;
}

// Lock held.
Module* findByHandle(ModuleRegistry& r, HMODULE handle) {
    for (Module* m : r.modules) {
        if (toHandle(m) == handle) {
            return m;
        }
    }
    return nullptr;
}

// Lock held.
Module* findByHost(ModuleRegistry& r, const std::string& host) {
    for (Module* m : r.modules) {
        if (!m->host.empty() && m->host == host && m->library != nullptr) {
            return m;
        }
    }
    return nullptr;
}

// Lock held.
Module* executableModule(ModuleRegistry& r) {
    static Module* exe = nullptr;
    if (exe == nullptr) {
        exe = new Module;
        exe->host = realPath(executablePath());
        exe->fileName = fileNameOf(exe->host);
        exe->library = ::dlopen(nullptr, RTLD_NOW);
        r.modules.push_back(exe);
    }
    return exe;
}

std::u16string baseName(std::u16string_view name) {
    const size_t slash = name.find_last_of(u"\\/");
    std::u16string base(slash == std::u16string_view::npos ? name : name.substr(slash + 1));
    if (base.find(u'.') == std::u16string::npos) {
        base += u".dll";  // Windows adds the default extension
    }
    return base;
}

// Lock held.
Module* simulatedModule(ModuleRegistry& r, std::u16string_view name) {
    plat::detail::registerSystemModules();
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

// The host file a library name stands for: a path, or a bare name searched
// in the executable's folder, the current directory, the system directory
// and the Windows directory.
std::string locate(std::u16string_view name) {
    if (!name.empty() && name[0] == u'/') {
        return plat::detail::utf16ToUtf8(name);  // a host path, as tests give it
    }
    std::u16string withExtension(name);
    const size_t slash = name.find_last_of(u"\\/");
    const std::u16string_view base = slash == std::u16string_view::npos ? name : name.substr(slash + 1);
    if (base.find(u'.') == std::u16string_view::npos) {
        withExtension += u".dll";
    }
    if (name.find_first_of(u"\\/:") != std::u16string_view::npos) {
        return plat::detail::mapPath(withExtension).host;
    }
    const std::string exe = executablePath();
    const std::string exeCandidate = exe.substr(0, exe.rfind('/') + 1) + plat::detail::utf16ToUtf8(withExtension);
    if (isFile(exeCandidate)) {
        return exeCandidate;
    }
    WCHAR folder[MAX_PATH];
    for (int k = 0; k < 3; ++k) {
        std::u16string dir;
        if (k == 0 && GetCurrentDirectoryW(MAX_PATH, folder) < MAX_PATH) {
            dir = folder;
        } else if (k == 1 && GetSystemDirectoryW(folder, MAX_PATH) < MAX_PATH) {
            dir = folder;
        } else if (k == 2 && GetWindowsDirectoryW(folder, MAX_PATH) < MAX_PATH) {
            dir = folder;
        }
        if (dir.empty()) {
            continue;
        }
        const plat::detail::MappedPath mapped = plat::detail::mapPath(dir + u"\\" + withExtension);
        if (mapped.error == ERROR_SUCCESS && mapped.exists && isFile(mapped.host)) {
            return mapped.host;
        }
    }
    return {};
}

DllMainFunction entryOf(Module* m) {
    return m->library != nullptr ? reinterpret_cast<DllMainFunction>(::dlsym(m->library, "DllMain")) : nullptr;
}

} // namespace

HMODULE LoadLibraryW(LPCWSTR name) {
    if (!plat::mayPerformIo()) {
        return nullptr;
    }
    if (name == nullptr || *name == 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    ModuleRegistry& r = registry();
    Module* module = nullptr;
    {
        std::lock_guard<std::mutex> guard(r.mutex);
        if (Module* simulated = simulatedModule(r, name)) {
            return toHandle(simulated);
        }
        const std::string host = realPath(locate(name));
        if (host.empty() || !isFile(host)) {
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
        module = new Module;
        module->host = host;
        module->fileName = fileNameOf(host);
        module->library = library;
        module->refs = 1;
        module->counted = true;
        r.modules.push_back(module);
    }
    // The entry point runs without the registry lock: it may load libraries itself.
    if (DllMainFunction entry = entryOf(module)) {
        if (!entry(reinterpret_cast<HINSTANCE>(module), DLL_PROCESS_ATTACH, nullptr)) {
            entry(reinterpret_cast<HINSTANCE>(module), DLL_PROCESS_DETACH, nullptr);
            {
                std::lock_guard<std::mutex> guard(r.mutex);
                module->refs = 0;
                ::dlclose(module->library);
                module->library = nullptr;
            }
            SetLastError(ERROR_DLL_INIT_FAILED);
            return nullptr;
        }
    }
    return toHandle(module);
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
    ModuleRegistry& r = registry();
    Module* module = nullptr;
    {
        std::lock_guard<std::mutex> guard(r.mutex);
        module = findByHandle(r, handle);
        if (module == nullptr || (module->library == nullptr && module->table == nullptr)) {
            SetLastError(ERROR_INVALID_HANDLE);
            return FALSE;
        }
        if (!module->counted || --module->refs > 0) {
            return TRUE;
        }
    }
    if (DllMainFunction entry = entryOf(module)) {
        entry(reinterpret_cast<HINSTANCE>(module), DLL_PROCESS_DETACH, nullptr);
    }
    std::lock_guard<std::mutex> guard(r.mutex);
    // An abandoned thread may still be inside the library's code: keep it mapped.
    if (plat::abandonedThreadCount() == 0) {
        ::dlclose(module->library);
    }
    module->library = nullptr;
    return TRUE;
}

FARPROC GetProcAddress(HMODULE handle, LPCSTR name) {
    if (name == nullptr || reinterpret_cast<uintptr_t>(name) < 0x10000) {
        SetLastError(ERROR_PROC_NOT_FOUND);  // lookups by ordinal are not supported
        return nullptr;
    }
    ModuleRegistry& r = registry();
    std::lock_guard<std::mutex> guard(r.mutex);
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

// Lock held.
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

// Lock held.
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
    ModuleRegistry& r = registry();
    std::lock_guard<std::mutex> guard(r.mutex);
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
    if (handle == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *handle = nullptr;
    ModuleRegistry& r = registry();
    std::lock_guard<std::mutex> guard(r.mutex);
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
    std::lock_guard<std::mutex> guard(r.mutex);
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
    std::u16string name;
    return moduleFileName(handle, &name) ? copyName(name, buffer, size) : 0;
}

DWORD GetModuleFileNameA(HMODULE handle, LPSTR buffer, DWORD size) {
    std::u16string name;
    return moduleFileName(handle, &name) ? copyName(plat::detail::utf16ToAnsi(name), buffer, size) : 0;
}
