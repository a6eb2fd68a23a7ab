#include <set>

#include "../ascii.h"
#include "sections.h"

namespace sim::description {
namespace {

// A key path below its root: components joined by single '\', none empty.
bool validKeyPath(const std::string& path) {
    if (path.empty() || path.front() == '\\' || path.back() == '\\' || path.find("\\\\") != std::string::npos) {
        return false;
    }
    size_t start = 0;
    for (;;) {
        const size_t end = path.find('\\', start);
        if ((end == std::string::npos ? path.size() : end) - start > 255) {
            return false;
        }
        if (end == std::string::npos) {
            return true;
        }
        start = end + 1;
    }
}

} // namespace

void readRegistry(const Value& registry, Machine& machine) {
    registry.object([&](Object& roots) {
        roots.optional("HKEY_LOCAL_MACHINE", [&](const Value& root) {
            std::set<std::string> seen;
            root.object([&](Object& keys) {
                keys.each([&](const std::string& path, const Value& key) {
                    if (!validKeyPath(path)) {
                        key.fail("a key path is names of 1 to 255 characters joined by single '\\'");
                    }
                    if (!seen.insert(asciiUpper(path)).second) {
                        key.fail("the key is described twice");
                    }
                    // A key holds nothing of its own yet.
                    key.object([](Object&) {});
                    machine.registry.localMachine.push_back(RegistryKey{path});
                });
            });
        });
    });
}

} // namespace sim::description
