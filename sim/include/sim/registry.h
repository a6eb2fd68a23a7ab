// The registry keys of a simulated machine, as its description lists them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace sim {

// A value of a key: a text (REG_SZ, type 1) or a list of texts
// (REG_MULTI_SZ, type 7).
struct RegistryValue {
    std::string name;
    uint32_t type = 1;
    std::vector<std::string> texts;  // one for REG_SZ
};

// A security identifier: its identifier authority and sub-authorities
// ("S-1-5-32-544": authority 5, sub-authorities 32 and 544).
struct SecurityId {
    uint64_t authority = 0;
    std::vector<uint32_t> subAuthorities;
    bool operator==(const SecurityId&) const = default;
};

// The built-in Administrators group (S-1-5-32-544), which the component's
// process belongs to, and the local system account (S-1-5-18).
inline const SecurityId kAdministrators{5, {32, 544}};
inline const SecurityId kLocalSystem{5, {18}};

// An entry of a key's access list: rights allowed or denied to a SID.
struct AccessEntry {
    bool allow = true;
    SecurityId trustee;
    uint32_t rights = 0;  // access-mask bits
};

// Who owns a key and its access list. Without a list (the default) anyone
// has every right; with one, a caller has the rights the entries for its
// groups allow before an entry denies them. The owner always has
// READ_CONTROL and WRITE_DAC.
struct KeySecurity {
    SecurityId owner = kAdministrators;
    std::optional<std::vector<AccessEntry>> access;  // in order
};

struct RegistryKey {
    std::string path;  // below its root, components joined by '\' ("HARDWARE\ACPI")
    std::vector<RegistryValue> values;  // in the description's order
    KeySecurity security;
};

struct Registry {
    std::vector<RegistryKey> localMachine;  // HKEY_LOCAL_MACHINE, in the description's order
};

} // namespace sim
