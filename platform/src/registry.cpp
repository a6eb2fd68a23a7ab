/*
 * Implements the registry calls on top of RegistryStore, with every key path upper-cased and
 * relative to HKEY_LOCAL_MACHINE. OpenKeys maps each issued handle to its path and the access that
 * was asked for. HKEY_LOCAL_MACHINE counts as a key that is always open for reading, and any other
 * handle it did not issue fails with ERROR_INVALID_HANDLE. Open and create first ask the store
 * whether the path may be accessed, then issue a new handle. Enumeration checks the handle's own
 * access rights before reading subkeys from the store.
 */
#include "platform/registry.h"

#include <map>
#include <vector>
#include <mutex>
#include <string>
#include <string_view>

#include "registry_keys.h"
#include "registry_store.h"
#include "scheduler.h"
#include "platform/system_info.h"
#include "text.h"

using plat::detail::noteCall;

namespace {

constexpr char16_t kSeparator = u'\\';

struct OpenKey {
    std::u16string path;  // upper-cased, below HKEY_LOCAL_MACHINE
    REGSAM access;
};

// The keys opened and not closed yet. Handle values count up from a value
// no root key uses.
class OpenKeys {
public:
    static OpenKeys& instance() {
        // Never deleted, so the table stays usable even from code run during static destruction.
        static auto* keys = new OpenKeys;
        return *keys;
    }

    HKEY add(OpenKey key) {
        std::lock_guard<std::mutex> guard(mutex_);
        // The first handle is 0x1008, the next 0x1010. Values are never reused after a close.
        next_ += 8;
        keys_.emplace(next_, std::move(key));
        return reinterpret_cast<HKEY>(next_);
    }
    // The key a handle names; false for a handle that is not open.
    bool find(HKEY handle, OpenKey* out) {
        // The root is answered without the lock or the map, as path "" with KEY_READ.
        if (handle == HKEY_LOCAL_MACHINE) {
            *out = OpenKey{u"", KEY_READ};
            return true;
        }
        std::lock_guard<std::mutex> guard(mutex_);
        const auto it = keys_.find(reinterpret_cast<uintptr_t>(handle));
        if (it == keys_.end()) {
            return false;
        }
        *out = it->second;
        return true;
    }
    bool remove(HKEY handle) {
        std::lock_guard<std::mutex> guard(mutex_);
        // A second close of the same handle finds nothing and fails.
        return keys_.erase(reinterpret_cast<uintptr_t>(handle)) == 1;
    }

private:
    std::mutex mutex_;
    uintptr_t next_ = 0x1000;
    std::map<uintptr_t, OpenKey> keys_;
};

} // namespace

namespace {

// The upper-cased path of `subKey` below an open key; false for a handle
// that is not open.
bool pathBelow(HKEY key, std::u16string_view subKey, std::u16string* path) {
    OpenKey base;
    if (!OpenKeys::instance().find(key, &base)) {
        return false;
    }
    // Base "SOFTWARE" with subKey "Foo\Bar" gives "SOFTWARE\FOO\BAR". An empty subKey gives the
    // base path itself.
    const std::u16string relative = plat::detail::upper(subKey);
    *path = base.path;
    if (!path->empty() && !relative.empty()) {
        *path += kSeparator;
    }
    *path += relative;
    return true;
}

LSTATUS openKey(HKEY key, std::u16string_view subKey, REGSAM desired, PHKEY result) {
    if (result == nullptr) {
        return ERROR_INVALID_PARAMETER;
    }
    std::u16string path;
    if (!pathBelow(key, subKey, &path)) {
        return ERROR_INVALID_HANDLE;
    }
    // The store decides whether the key exists and the access is allowed. Its status is returned
    // unchanged.
    const LSTATUS status = plat::detail::RegistryStore::instance().access(path, desired);
    if (status != ERROR_SUCCESS) {
        return status;
    }
    *result = OpenKeys::instance().add(OpenKey{path, desired});
    return ERROR_SUCCESS;
}

// The name of the subkey at `index`, or the error the enumeration answers.
LSTATUS subkeyAt(HKEY key, DWORD index, bool hasOutput, std::u16string* name) {
    OpenKey open;
    if (!OpenKeys::instance().find(key, &open)) {
        return ERROR_INVALID_HANDLE;
    }
    // The order of checks matters: a handle without enumerate rights reports ERROR_ACCESS_DENIED
    // even when the output pointers are null.
    if ((open.access & KEY_ENUMERATE_SUB_KEYS) == 0) {
        return ERROR_ACCESS_DENIED;
    }
    if (!hasOutput) {
        return ERROR_INVALID_PARAMETER;
    }
    // The full subkey list is fetched on every call and indexed, so an index past the end reports
    // ERROR_NO_MORE_ITEMS.
    const std::vector<std::u16string> names = plat::detail::RegistryStore::instance().subkeys(open.path);
    if (index >= names.size()) {
        return ERROR_NO_MORE_ITEMS;
    }
    *name = names[index];
    return ERROR_SUCCESS;
}

template <typename Char>
LSTATUS enumOut(const std::basic_string<Char>& text, Char* name, LPDWORD nameChars, Char* className,
                LPDWORD classChars, LPFILETIME lastWriteTime) {
    const DWORD copied = plat::detail::copyOut(text, name, *nameChars);
    // A count that reaches the capacity counts as not fitting. nameChars then keeps the caller's
    // value.
    if (copied >= *nameChars) {
        return ERROR_MORE_DATA;
    }
    *nameChars = copied;
    // The class name is emptied only when a buffer with room is given. No class is ever reported.
    if (className != nullptr && classChars != nullptr && *classChars > 0) {
        className[0] = 0;
        *classChars = 0;
    }
    if (lastWriteTime != nullptr) {
        *lastWriteTime = FILETIME{};
    }
    return ERROR_SUCCESS;
}

// A null subKey becomes empty, which names the key the handle already refers to.
std::u16string wide(LPCWSTR text) { return text != nullptr ? std::u16string(text) : std::u16string(); }

} // namespace

LSTATUS RegOpenKeyExA(HKEY key, LPCSTR subKey, DWORD, REGSAM desired, PHKEY result) {
    noteCall(__func__);
    return openKey(key, plat::detail::ansiToUtf16(subKey != nullptr ? std::string_view(subKey) : ""), desired, result);
}

LSTATUS RegOpenKeyExW(HKEY key, LPCWSTR subKey, DWORD, REGSAM desired, PHKEY result) {
    noteCall(__func__);
    return openKey(key, wide(subKey), desired, result);
}

LSTATUS RegEnumKeyExA(HKEY key, DWORD index, LPSTR name, LPDWORD nameChars, LPDWORD, LPSTR className,
                      LPDWORD classChars, LPFILETIME lastWriteTime) {
    noteCall(__func__);
    std::u16string found;
    const LSTATUS status = subkeyAt(key, index, name != nullptr && nameChars != nullptr, &found);
    if (status != ERROR_SUCCESS) {
        return status;
    }
    // The name is converted to ANSI before copying, so nameChars counts ANSI characters.
    return enumOut(plat::detail::utf16ToAnsi(found), name, nameChars, className, classChars, lastWriteTime);
}

LSTATUS RegEnumKeyExW(HKEY key, DWORD index, LPWSTR name, LPDWORD nameChars, LPDWORD, LPWSTR className,
                      LPDWORD classChars, LPFILETIME lastWriteTime) {
    noteCall(__func__);
    std::u16string found;
    const LSTATUS status = subkeyAt(key, index, name != nullptr && nameChars != nullptr, &found);
    if (status != ERROR_SUCCESS) {
        return status;
    }
    return enumOut(found, name, nameChars, className, classChars, lastWriteTime);
}

LSTATUS RegCreateKeyExW(HKEY key, LPCWSTR subKey, DWORD, LPWSTR, DWORD, REGSAM desired, LPVOID, PHKEY result,
                        LPDWORD disposition) {
    noteCall(__func__);
    if (result == nullptr) {
        return ERROR_INVALID_PARAMETER;
    }
    std::u16string path;
    if (!pathBelow(key, wide(subKey), &path)) {
        return ERROR_INVALID_HANDLE;
    }
    // Only a denial stops the call. Other statuses, such as a missing key, fall through so that
    // create can make the key.
    if (plat::detail::RegistryStore::instance().access(path, desired) == ERROR_ACCESS_DENIED) {
        return ERROR_ACCESS_DENIED;
    }
    OpenKey base;
    // Cannot fail, because pathBelow has just found the same handle. It is repeated only to get
    // the base path.
    OpenKeys::instance().find(key, &base);
    std::u16string given = wide(subKey);
    // The store receives the upper-cased path and a display name. Since the base path is stored
    // upper-cased, only the caller's new part keeps its case.
    const bool created = plat::detail::RegistryStore::instance().create(path, base.path.empty() ? given : base.path + kSeparator + given);
    if (disposition != nullptr) {
        *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
    }
    *result = OpenKeys::instance().add(OpenKey{path, desired});
    return ERROR_SUCCESS;
}

LSTATUS RegDeleteKeyW(HKEY key, LPCWSTR subKey) {
    noteCall(__func__);
    std::u16string path;
    if (!pathBelow(key, wide(subKey), &path)) {
        return ERROR_INVALID_HANDLE;
    }
    return plat::detail::RegistryStore::instance().remove(path);
}

LSTATUS RegConnectRegistryW(LPCWSTR machineName, HKEY key, PHKEY result) {
    noteCall(__func__);
    if (result == nullptr || key != HKEY_LOCAL_MACHINE) {
        return ERROR_INVALID_PARAMETER;
    }
    std::u16string name = wide(machineName);
    // A leading "\\" is dropped, so "\\HOST" and "HOST" compare alike. A null or empty name means
    // the local machine.
    if (name.rfind(u"\\\\", 0) == 0) {
        name.erase(0, 2);
    }
    WCHAR local[MAX_COMPUTERNAME_LENGTH + 1] = {};
    DWORD size = MAX_COMPUTERNAME_LENGTH + 1;
    GetComputerNameW(local, &size);
    // The local name is compared ignoring case, and the result is always HKEY_LOCAL_MACHINE
    // itself.
    if (!name.empty() && !plat::detail::equalsIgnoringCase(name, local)) {
        return ERROR_BAD_NETPATH;
    }
    *result = HKEY_LOCAL_MACHINE;
    return ERROR_SUCCESS;
}

namespace plat::detail {

// Lets other files resolve a handle issued here. HKEY_LOCAL_MACHINE resolves to path "" with
// KEY_READ.
bool openRegistryKey(HKEY key, std::u16string* path, REGSAM* access) {
    OpenKey open;
    if (!OpenKeys::instance().find(key, &open)) {
        return false;
    }
    *path = open.path;
    *access = open.access;
    return true;
}

} // namespace plat::detail

LSTATUS RegCloseKey(HKEY key) {
    noteCall(__func__);
    // Closing HKEY_LOCAL_MACHINE always succeeds and removes nothing.
    if (key == HKEY_LOCAL_MACHINE || OpenKeys::instance().remove(key)) {
        return ERROR_SUCCESS;
    }
    return ERROR_INVALID_HANDLE;
}
