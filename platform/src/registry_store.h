// The simulated machine's registry as the stand-in keeps it while the
// machine runs: the keys and values of its description, then every key and
// value written or deleted through the registry calls. A newly loaded
// machine starts again from its description.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/registry.h"
#include "platform/types.h"
#include "sim/machine.h"

namespace plat::detail {

struct StoredValue {
    std::u16string name;
    DWORD type = 0;
    std::vector<std::u16string> texts;  // REG_SZ, REG_EXPAND_SZ (one) and REG_MULTI_SZ
    std::vector<uint8_t> bytes;         // every other type
};

struct StoredKey {
    std::u16string name;  // the last component, as first given
    std::vector<StoredValue> values;
    sim::KeySecurity security;  // a key made while the machine runs has the default
};

// Paths are below HKEY_LOCAL_MACHINE, upper-cased, components joined by '\'
// ("" is the root). Every call takes the store's lock.
class RegistryStore {
public:
    static RegistryStore& instance();

    // ERROR_SUCCESS when the key exists and grants every right of
    // `desired` to the process, else ERROR_FILE_NOT_FOUND or ERROR_ACCESS_DENIED.
    LONG access(const std::u16string& path, REGSAM desired);
    // The names of the direct subkeys, ordered by their upper-cased names.
    std::vector<std::u16string> subkeys(const std::u16string& path);
    // Creates the key and its missing parents; `given` is the path as the
    // caller spelled it. True when the key was created.
    bool create(const std::u16string& path, const std::u16string& given);
    // ERROR_SUCCESS, ERROR_FILE_NOT_FOUND or ERROR_ACCESS_DENIED (the key
    // has subkeys, is the root or does not grant DELETE).
    LONG remove(const std::u16string& path);
    // Removes the key with its subkeys, as the system does for a removed
    // device; nothing when it does not exist.
    void removeTree(const std::u16string& path);
    // False when the key or value does not exist.
    bool value(const std::u16string& path, const std::u16string& name, StoredValue* out);
    // False when the key does not exist.
    bool setValue(const std::u16string& path, StoredValue value);
    bool removeValue(const std::u16string& path, const std::u16string& name);
    // False when the key does not exist.
    bool security(const std::u16string& path, sim::KeySecurity* out);
    bool setAccessList(const std::u16string& path, std::optional<std::vector<sim::AccessEntry>> access);

private:
    // The keys of the current machine, rebuilt from its description when
    // another machine was loaded. Lock held.
    std::map<std::u16string, StoredKey>& keys();

    std::mutex mutex_;
    std::weak_ptr<const sim::Machine> machine_;
    std::map<std::u16string, StoredKey> keys_;
};

} // namespace plat::detail
