#include "sim/adapter_drivers.h"

#include <map>
#include <mutex>

namespace sim {
namespace {

struct Entry {
    std::weak_ptr<Adapter> adapter;
    std::vector<std::shared_ptr<Target>> drivers;
};

struct Table {
    std::mutex mutex;
    std::map<const Adapter*, Entry> entries;

    // An entry whose adapter is gone belongs to no one, even when a new
    // adapter takes its address.
    void dropGone() {
        std::erase_if(entries, [](const auto& e) { return e.second.adapter.expired(); });
    }
};

Table& table() {
    static auto* t = new Table;
    return *t;
}

} // namespace

void attachDriver(const std::shared_ptr<Adapter>& adapter, std::shared_ptr<Target> driver) {
    Table& t = table();
    std::lock_guard<std::mutex> guard(t.mutex);
    t.dropGone();
    Entry& entry = t.entries[adapter.get()];
    entry.adapter = adapter;
    entry.drivers.push_back(std::move(driver));
}

std::vector<std::shared_ptr<Target>> driversOf(const Adapter& adapter) {
    Table& t = table();
    std::lock_guard<std::mutex> guard(t.mutex);
    auto it = t.entries.find(&adapter);
    if (it == t.entries.end() || it->second.adapter.expired()) {
        return {};
    }
    return it->second.drivers;
}

} // namespace sim
