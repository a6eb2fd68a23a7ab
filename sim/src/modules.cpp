#include "sim/modules.h"

#include <mutex>

#include "ascii.h"

namespace sim {
namespace {

struct Registry {
    std::mutex mutex;
    // Tables are never freed: a module handle may still point at one.
    std::map<std::string, ProcTable*> modules;
};

Registry& registry() {
    static auto* r = new Registry;
    return *r;
}

} // namespace

void registerModule(const std::string& name, ProcTable procedures) {
    Registry& r = registry();
    std::lock_guard<std::mutex> guard(r.mutex);
    ProcTable*& table = r.modules[asciiLower(name)];
    if (table == nullptr) {
        table = new ProcTable;
    }
    *table = std::move(procedures);
}

void unregisterModule(const std::string& name) {
    Registry& r = registry();
    std::lock_guard<std::mutex> guard(r.mutex);
    auto it = r.modules.find(asciiLower(name));
    if (it != r.modules.end()) {
        it->second->clear();
    }
}

const ProcTable* findModule(const std::string& name) {
    Registry& r = registry();
    std::lock_guard<std::mutex> guard(r.mutex);
    auto it = r.modules.find(asciiLower(name));
    return it == r.modules.end() || it->second->empty() ? nullptr : it->second;
}

} // namespace sim
