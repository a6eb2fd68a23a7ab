/*
 * Reads the "registry" section. Each member of HKEY_LOCAL_MACHINE is a key path whose members are
 * typed string values, and each key is appended to machine.registry.localMachine in order. Key
 * paths and value names are checked for their shape and for repeats that differ only in ASCII
 * case. readKeySecurity is called after the keys and is handed that same vector, because it
 * attaches security to keys already listed there.
 */
#include <set>

#include "../ascii.h"
#include "registry_security.h"
#include "sections.h"

namespace sim::description {
namespace {

// A key path below its root: components joined by single '\', none empty.
bool validKeyPath(const std::string& path) {
    // Refuses an empty path, a separator at the start or end, and any doubled separator, so every
    // component has at least one character.
    if (path.empty() || path.front() == '\\' || path.back() == '\\' || path.find("\\\\") != std::string::npos) {
        return false;
    }
    size_t start = 0;
    for (;;) {
        const size_t end = path.find('\\', start);
        // Each component runs up to the next '\' or to the end and may be at most 255 characters.
        // For example, "Software\Vendor" has components of 8 and 6.
        if ((end == std::string::npos ? path.size() : end) - start > 255) {
            return false;
        }
        if (end == std::string::npos) {
            return true;
        }
        start = end + 1;
    }
}

// A key's values: each member a value name with its type and data.
void readValues(Object& values, std::vector<RegistryValue>& out) {
    // Value names must be unique within this one key, compared through asciiUpper.
    std::set<std::string> seen;
    values.each([&](const std::string& name, const Value& value) {
        if (!seen.insert(asciiUpper(name)).second) {
            value.fail("the value is described twice");
        }
        // A value starts as type 1, the number REG_SZ maps to below, with no texts.
        RegistryValue described{name, 1, {}};
        value.object([&](Object& fields) {
            fields.required("type", [&](const Value& type) {
                const std::string text = type.text();
                if (text == "REG_SZ") {
                    described.type = 1;
                } else if (text == "REG_MULTI_SZ") {
                    described.type = 7;
                } else {
                    type.fail("the type is \"REG_SZ\" or \"REG_MULTI_SZ\"");
                }
            });
            fields.required("data", [&](const Value& data) {
                // Data is read according to the type set by the "type" handler. REG_SZ takes a
                // single text, which may be empty. REG_MULTI_SZ takes an array of texts.
                if (described.type == 1) {
                    described.texts.push_back(data.text());
                } else {
                    data.array([&](const Value& text) {
                        described.texts.push_back(text.text());
                        // An empty item in the list is refused, but an empty array is accepted and
                        // gives no texts.
                        if (described.texts.back().empty()) {
                            text.fail("a text of a list is not empty");
                        }
                    });
                }
            });
        });
        out.push_back(std::move(described));
    });
}

} // namespace

void readRegistry(const Value& registry, Machine& machine) {
    registry.object([&](Object& roots) {
        roots.optional("HKEY_LOCAL_MACHINE", [&](const Value& root) {
            // Key paths are compared without ASCII case, so "Software\X" and "SOFTWARE\x" are the
            // same key.
            std::set<std::string> seen;
            root.object([&](Object& keys) {
                keys.each([&](const std::string& path, const Value& key) {
                    if (!validKeyPath(path)) {
                        key.fail("a key path is names of 1 to 255 characters joined by single '\\'");
                    }
                    if (!seen.insert(asciiUpper(path)).second) {
                        key.fail("the key is described twice");
                    }
                    RegistryKey described;
                    described.path = path;
                    // A key's object holds only its values, and each member is read by readValues.
                    key.object([&](Object& values) { readValues(values, described.values); });
                    machine.registry.localMachine.push_back(std::move(described));
                });
            });
        });
        roots.optional("keySecurity",
                       [&](const Value& security) { readKeySecurity(security, machine.registry.localMachine); });
    });
}

} // namespace sim::description
