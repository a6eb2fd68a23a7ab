/*
 * Reads the "keySecurity" object. For each key path already read from HKEY_LOCAL_MACHINE, it takes
 * an optional owner SID and a required access list of allow or deny entries. SIDs are parsed from
 * their "S-1-…" text as bounded decimal numbers. Rights are names looked up in a fixed table and
 * ORed together. The matching RegistryKey is updated in place through a pointer into `keys`, so
 * that vector must not grow while this runs.
 */
#include "registry_security.h"

#include <set>
#include <string_view>

#include "../ascii.h"

namespace sim::description {
namespace {

struct NamedRights {
    std::string_view name;
    uint32_t rights;
};

// Each entry maps a right name to its bits. The combined names, such as KEY_READ, overlap the
// single ones, and ORing both sets the same bits, so listing them together is harmless.
constexpr NamedRights kRights[] = {
    {"KEY_QUERY_VALUE", 0x0001},
    {"KEY_SET_VALUE", 0x0002},
    {"KEY_CREATE_SUB_KEY", 0x0004},
    {"KEY_ENUMERATE_SUB_KEYS", 0x0008},
    {"KEY_NOTIFY", 0x0010},
    {"KEY_CREATE_LINK", 0x0020},
    {"DELETE", 0x00010000},
    {"READ_CONTROL", 0x00020000},
    {"WRITE_DAC", 0x00040000},
    {"WRITE_OWNER", 0x00080000},
    {"KEY_READ", 0x00020019},
    {"KEY_WRITE", 0x00020006},
    {"KEY_ALL_ACCESS", 0x000F003F},
};

// A decimal number of at most `max`, from `text` at `at`; false when there is none.
bool readNumber(const std::string& text, size_t* at, uint64_t max, uint64_t* out) {
    // Reading stops at the first non-digit. The value is compared with max after every digit, so
    // it never exceeds max * 10 + 9, which stays within 64 bits for the maxima passed here.
    const size_t start = *at;
    uint64_t value = 0;
    while (*at < text.size() && text[*at] >= '0' && text[*at] <= '9') {
        value = value * 10 + static_cast<uint64_t>(text[*at] - '0');
        if (value > max) {
            return false;
        }
        ++*at;
    }
    *out = value;
    // Returns false if no digit was read. *at is left just past the digits that were read.
    return *at > start;
}

// "S-1-<authority>-<sub-authority>…": an authority below 2^48 and up to 15
// sub-authorities of 32 bits.
SecurityId readSid(const Value& v) {
    const std::string text = v.text();
    SecurityId sid;
    // Reading starts past the "S-1-" prefix. For example, "S-1-5-32-544" reads authority 5, then
    // sub-authorities 32 and 544, while "S-1-5" alone is valid with none.
    size_t at = 4;
    bool valid = text.rfind("S-1-", 0) == 0 && readNumber(text, &at, 0xFFFFFFFFFFFFull, &sid.authority);
    while (valid && at < text.size()) {
        uint64_t sub = 0;
        ++at;
        // Each further part must start with '-' and hold a number. A 16th sub-authority fails, and
        // so does a trailing "-", as in "S-1-5-", because it reads no digits.
        valid = text[at - 1] == '-' && sid.subAuthorities.size() < 15 && readNumber(text, &at, 0xFFFFFFFFu, &sub);
        sid.subAuthorities.push_back(static_cast<uint32_t>(sub));
    }
    if (!valid) {
        v.fail("\"" + text + "\" is not a security identifier (S-1-authority-subauthority…, at most 15 sub-authorities)");
    }
    return sid;
}

uint32_t readRights(const Value& v) {
    uint32_t rights = 0;
    v.array([&](const Value& name) {
        const std::string text = name.text();
        // Names match exactly, case included. The first match is ORed in, and returning moves on
        // to the next array element.
        for (const NamedRights& named : kRights) {
            if (named.name == text) {
                rights |= named.rights;
                return;
            }
        }
        // An unknown name fails with a message that lists every known name in table order.
        std::string known;
        for (const NamedRights& named : kRights) {
            known += (known.empty() ? "" : ", ") + std::string(named.name);
        }
        name.fail("\"" + text + "\" names no right (" + known + ")");
    });
    // An empty array, which adds no bits, is refused.
    if (rights == 0) {
        v.fail("names no right");
    }
    return rights;
}

AccessEntry readEntry(const Value& v) {
    AccessEntry entry;
    v.object([&](Object& o) {
        o.required("type", [&](const Value& type) {
            const std::string text = type.text();
            if (text != "allow" && text != "deny") {
                type.fail("the type is \"allow\" or \"deny\"");
            }
            entry.allow = text == "allow";
        });
        o.required("sid", [&](const Value& sid) { entry.trustee = readSid(sid); });
        o.required("rights", [&](const Value& rights) { entry.rights = readRights(rights); });
    });
    return entry;
}

} // namespace

void readKeySecurity(const Value& security, std::vector<RegistryKey>& keys) {
    std::set<std::string> seen;
    security.object([&](Object& paths) {
        paths.each([&](const std::string& path, const Value& described) {
            // The search is linear and compares through asciiUpper. If several paths were equal,
            // the last one would win.
            RegistryKey* key = nullptr;
            for (RegistryKey& candidate : keys) {
                if (asciiUpper(candidate.path) == asciiUpper(path)) {
                    key = &candidate;
                }
            }
            // The path must name a key read earlier, because `key` is dereferenced below.
            if (key == nullptr) {
                described.fail("the key is not described in /registry/HKEY_LOCAL_MACHINE");
            }
            if (!seen.insert(asciiUpper(path)).second) {
                described.fail("the key's security is described twice");
            }
            described.object([&](Object& fields) {
                // If no owner is given, the key's owner is left as it was.
                fields.optional("owner", [&](const Value& owner) { key->security.owner = readSid(owner); });
                fields.required("access", [&](const Value& access) {
                    std::vector<AccessEntry> entries;
                    access.array([&](const Value& entry) { entries.push_back(readEntry(entry)); });
                    // The list is assigned as a whole and replaces any earlier access list. An
                    // empty array gives an empty list.
                    key->security.access = std::move(entries);
                });
            });
        });
    });
}

} // namespace sim::description
