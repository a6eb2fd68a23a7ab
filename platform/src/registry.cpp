#include "platform/registry.h"

#include <map>
#include <mutex>
#include <string>
#include <string_view>

#include "registry_keys.h"
#include "scheduler.h"
#include "sim/machine.h"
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
        static auto* keys = new OpenKeys;
        return *keys;
    }

    HKEY add(OpenKey key) {
        std::lock_guard<std::mutex> guard(mutex_);
        next_ += 8;
        keys_.emplace(next_, std::move(key));
        return reinterpret_cast<HKEY>(next_);
    }
    // The key a handle names; false for a handle that is not open.
    bool find(HKEY handle, OpenKey* out) {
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
        return keys_.erase(reinterpret_cast<uintptr_t>(handle)) == 1;
    }

private:
    std::mutex mutex_;
    uintptr_t next_ = 0x1000;
    std::map<uintptr_t, OpenKey> keys_;
};

// The names of the subkeys of `path` (upper-cased, "" for the root) by their
// upper-cased names, as the description first gives them; whether `path`
// itself exists.
bool subkeys(const std::u16string& path, std::map<std::u16string, std::u16string>* names) {
    const auto machine = sim::currentMachine();
    bool exists = path.empty();
    for (const sim::RegistryKey& key : machine->registry.localMachine) {
        const std::u16string given = plat::detail::utf8ToUtf16(key.path);
        const std::u16string folded = plat::detail::upper(given);
        size_t start = 0;
        if (!path.empty()) {
            if (folded == path) {
                exists = true;
                continue;
            }
            if (folded.size() <= path.size() || folded.compare(0, path.size(), path) != 0 ||
                folded[path.size()] != kSeparator) {
                continue;
            }
            exists = true;
            start = path.size() + 1;
        }
        const size_t end = folded.find(kSeparator, start);
        const size_t length = end == std::u16string::npos ? std::u16string::npos : end - start;
        if (names != nullptr) {
            names->emplace(folded.substr(start, length), given.substr(start, length));
        }
    }
    return exists;
}

} // namespace

LSTATUS RegOpenKeyExA(HKEY key, LPCSTR subKey, DWORD, REGSAM desired, PHKEY result) {
    noteCall(__func__);
    if (result == nullptr) {
        return ERROR_INVALID_PARAMETER;
    }
    OpenKey base;
    if (!OpenKeys::instance().find(key, &base)) {
        return ERROR_INVALID_HANDLE;
    }
    const std::u16string relative =
        plat::detail::upper(plat::detail::ansiToUtf16(subKey != nullptr ? std::string_view(subKey) : ""));
    std::u16string path = base.path;
    if (!path.empty() && !relative.empty()) {
        path += kSeparator;
    }
    path += relative;
    if (!subkeys(path, nullptr)) {
        return ERROR_FILE_NOT_FOUND;
    }
    *result = OpenKeys::instance().add(OpenKey{path, desired});
    return ERROR_SUCCESS;
}

LSTATUS RegEnumKeyExA(HKEY key, DWORD index, LPSTR name, LPDWORD nameChars, LPDWORD, LPSTR className,
                      LPDWORD classChars, LPFILETIME lastWriteTime) {
    noteCall(__func__);
    OpenKey open;
    if (!OpenKeys::instance().find(key, &open)) {
        return ERROR_INVALID_HANDLE;
    }
    if ((open.access & KEY_ENUMERATE_SUB_KEYS) == 0) {
        return ERROR_ACCESS_DENIED;
    }
    if (name == nullptr || nameChars == nullptr) {
        return ERROR_INVALID_PARAMETER;
    }
    std::map<std::u16string, std::u16string> names;
    subkeys(open.path, &names);
    if (index >= names.size()) {
        return ERROR_NO_MORE_ITEMS;
    }
    auto it = names.begin();
    std::advance(it, index);
    const std::string text = plat::detail::utf16ToAnsi(it->second);
    const DWORD copied = plat::detail::copyOut(text, name, *nameChars);
    if (copied >= *nameChars) {
        return ERROR_MORE_DATA;
    }
    *nameChars = copied;
    if (className != nullptr && classChars != nullptr && *classChars > 0) {
        className[0] = '\0';
        *classChars = 0;
    }
    if (lastWriteTime != nullptr) {
        *lastWriteTime = FILETIME{};
    }
    return ERROR_SUCCESS;
}

namespace plat::detail {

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
    if (key == HKEY_LOCAL_MACHINE || OpenKeys::instance().remove(key)) {
        return ERROR_SUCCESS;
    }
    return ERROR_INVALID_HANDLE;
}
