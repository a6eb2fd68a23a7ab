/*
 * Keeps the current simulated machine's registry as a map from upper-cased path to key, seeded on
 * first use from the machine's description. Every public method takes mutex_ and then calls
 * keys(). keys() rebuilds the map when sim::currentMachine() differs from the machine seen last,
 * so writes made under one machine are dropped when another is loaded. Because the map is ordered,
 * a key's subtree is the contiguous range of paths that start with its path plus a backslash.
 * subkeys, remove and removeTree find that range with lower_bound. Value names are matched
 * ignoring case.
 */
#include "registry_store.h"

#include <algorithm>
#include <utility>

#include "key_access.h"
#include "platform/security.h"
#include "text.h"

namespace plat::detail {

namespace {

constexpr char16_t kSeparator = u'\\';

// parentOf("A\\B\\C") is "A\\B"; a single component such as "A" has the root "" as parent.
std::u16string parentOf(const std::u16string& path) {
    const size_t at = path.rfind(kSeparator);
    return at == std::u16string::npos ? std::u16string() : path.substr(0, at);
}

std::u16string lastComponent(const std::u16string& path) {
    const size_t at = path.rfind(kSeparator);
    return at == std::u16string::npos ? path : path.substr(at + 1);
}

// Adds the key and its missing parents, naming each as `given` spells it.
bool addKey(std::map<std::u16string, StoredKey>& keys, const std::u16string& path, const std::u16string& given) {
    // The root "" must already be in the map, as keys() puts it there; it is what ends the climb
    // through the parents.
    if (keys.count(path) != 0) {
        return false;
    }
    // Parents are added before the key itself, each named from the matching prefix of given. For
    // example, adding "A\\B" to a map holding only the root adds "A" and then "A\\B". The parent's
    // result is ignored because an existing parent is fine.
    addKey(keys, parentOf(path), parentOf(given));
    keys.emplace(path, StoredKey{lastComponent(given), {}, {}});
    return true;
}

} // namespace

RegistryStore& RegistryStore::instance() {
    // Allocated and never deleted, so the store is not destroyed during static destruction.
    static auto* store = new RegistryStore;
    return *store;
}

std::map<std::u16string, StoredKey>& RegistryStore::keys() {
    const std::shared_ptr<const sim::Machine> machine = sim::currentMachine();
    // When the remembered machine has been freed, lock() yields null, so a live current machine
    // compares unequal and triggers a rebuild.
    if (machine == machine_.lock()) {
        return keys_;
    }
    machine_ = machine;
    keys_.clear();
    // The root always exists and keeps a default StoredKey, including default security.
    keys_.emplace(u"", StoredKey{});
    for (const sim::RegistryKey& described : machine->registry.localMachine) {
        const std::u16string given = utf8ToUtf16(described.path);
        const std::u16string path = upper(given);
        addKey(keys_, path, given);
        // Only the described keys get described security; parents created on the way by addKey
        // keep the default.
        keys_[path].security = described.security;
        for (const sim::RegistryValue& value : described.values) {
            StoredValue stored{utf8ToUtf16(value.name), value.type, {}, {}};
            for (const std::string& text : value.texts) {
                stored.texts.push_back(utf8ToUtf16(text));
            }
            keys_[path].values.push_back(std::move(stored));
        }
    }
    return keys_;
}

LONG RegistryStore::access(const std::u16string& path, REGSAM desired) {
    std::lock_guard<std::mutex> guard(mutex_);
    const auto& all = keys();
    const auto it = all.find(path);
    if (it == all.end()) {
        return ERROR_FILE_NOT_FOUND;
    }
    return keyAccessGranted(it->second.security, desired) ? ERROR_SUCCESS : ERROR_ACCESS_DENIED;
}

std::vector<std::u16string> RegistryStore::subkeys(const std::u16string& path) {
    std::lock_guard<std::mutex> guard(mutex_);
    const auto& all = keys();
    // For the root the prefix is empty, so the scan covers every key; for "A" the prefix is "A\\".
    const std::u16string prefix = path.empty() ? path : path + kSeparator;
    std::vector<std::u16string> names;
    for (auto it = all.lower_bound(prefix); it != all.end() && it->first.compare(0, prefix.size(), prefix) == 0; ++it) {
        // Keeps direct children only, meaning no further separator after the prefix, and skips the
        // root itself. With path "A", "A\\B" is kept and "A\\B\\C" is not.
        if (!it->first.empty() && it->first.find(kSeparator, prefix.size()) == std::u16string::npos) {
            names.push_back(it->second.name);
        }
    }
    return names;
}

bool RegistryStore::create(const std::u16string& path, const std::u16string& given) {
    std::lock_guard<std::mutex> guard(mutex_);
    // False when the key already existed; in that case nothing is changed.
    return addKey(keys(), path, given);
}

LONG RegistryStore::remove(const std::u16string& path) {
    std::lock_guard<std::mutex> guard(mutex_);
    auto& all = keys();
    const auto it = all.find(path);
    if (it == all.end()) {
        return ERROR_FILE_NOT_FOUND;
    }
    // A subkey exists exactly when the first map entry not less than "PATH\\" begins with that
    // prefix.
    const std::u16string prefix = path + kSeparator;
    const auto child = all.lower_bound(prefix);
    if (path.empty() || (child != all.end() && child->first.compare(0, prefix.size(), prefix) == 0) ||
        !keyAccessGranted(it->second.security, DELETE)) {
        return ERROR_ACCESS_DENIED;
    }
    all.erase(it);
    return ERROR_SUCCESS;
}

void RegistryStore::removeTree(const std::u16string& path) {
    std::lock_guard<std::mutex> guard(mutex_);
    auto& all = keys();
    if (path.empty()) {
        return;
    }
    const std::u16string prefix = path + kSeparator;
    // A sibling such as "AB" sorts outside the "A\\" range and is kept. Unlike remove, no DELETE
    // access check is made here.
    all.erase(path);
    all.erase(all.lower_bound(prefix), std::find_if(all.lower_bound(prefix), all.end(), [&](const auto& key) {
                  return key.first.compare(0, prefix.size(), prefix) != 0;
              }));
}

bool RegistryStore::value(const std::u16string& path, const std::u16string& name, StoredValue* out) {
    std::lock_guard<std::mutex> guard(mutex_);
    const auto& all = keys();
    const auto it = all.find(path);
    if (it == all.end()) {
        return false;
    }
    for (const StoredValue& value : it->second.values) {
        if (equalsIgnoringCase(value.name, name)) {
            *out = value;
            return true;
        }
    }
    return false;
}

bool RegistryStore::setValue(const std::u16string& path, StoredValue value) {
    std::lock_guard<std::mutex> guard(mutex_);
    auto& all = keys();
    const auto it = all.find(path);
    if (it == all.end()) {
        return false;
    }
    for (StoredValue& existing : it->second.values) {
        if (equalsIgnoringCase(existing.name, value.name)) {
            // The stored spelling of the name is kept, so writing "foo" over an existing "Foo"
            // leaves it named "Foo".
            value.name = existing.name;
            existing = std::move(value);
            return true;
        }
    }
    // A name not yet present is appended, so values keep the order in which they were first
    // written.
    it->second.values.push_back(std::move(value));
    return true;
}

bool RegistryStore::removeValue(const std::u16string& path, const std::u16string& name) {
    std::lock_guard<std::mutex> guard(mutex_);
    auto& all = keys();
    const auto it = all.find(path);
    if (it == all.end()) {
        return false;
    }
    auto& values = it->second.values;
    for (auto v = values.begin(); v != values.end(); ++v) {
        if (equalsIgnoringCase(v->name, name)) {
            values.erase(v);
            return true;
        }
    }
    return false;
}

bool RegistryStore::security(const std::u16string& path, sim::KeySecurity* out) {
    std::lock_guard<std::mutex> guard(mutex_);
    const auto& all = keys();
    const auto it = all.find(path);
    if (it == all.end()) {
        return false;
    }
    *out = it->second.security;
    return true;
}

bool RegistryStore::setAccessList(const std::u16string& path, std::optional<std::vector<sim::AccessEntry>> access) {
    std::lock_guard<std::mutex> guard(mutex_);
    auto& all = keys();
    const auto it = all.find(path);
    if (it == all.end()) {
        return false;
    }
    it->second.security.access = std::move(access);
    return true;
}

} // namespace plat::detail
