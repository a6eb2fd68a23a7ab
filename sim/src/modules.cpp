#include "sim/modules.h"

#include <algorithm>
#include <cctype>
#include <mutex>

namespace sim {
namespace {

std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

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
    ProcTable*& table = r.modules[lower(name)];
    if (table == nullptr) {
        table = new ProcTable;
    }
    *table = std::move(procedures);
}

void unregisterModule(const std::string& name) {
    Registry& r = registry();
    std::lock_guard<std::mutex> guard(r.mutex);
    auto it = r.modules.find(lower(name));
    if (it != r.modules.end()) {
        it->second->clear();
    }
}

const ProcTable* findModule(const std::string& name) {
    Registry& r = registry();
    std::lock_guard<std::mutex> guard(r.mutex);
    auto it = r.modules.find(lower(name));
    return it == r.modules.end() || it->second->empty() ? nullptr : it->second;
}

} // namespace sim
