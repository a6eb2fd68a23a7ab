/*
 * Keeps a process-wide, mutex-guarded map from device names to devices, compared without regard to
 * ASCII case, for registering, finding and clearing nodes.
 */
#include "sim/device_nodes.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <mutex>

namespace sim {
namespace {

struct Nodes {
    std::mutex mutex;
    std::map<std::string, std::shared_ptr<Device>> byName;  // upper-cased name
};

Nodes& nodes() {
    // Allocated once and never deleted, so it stays usable even during static destruction.
    static auto* n = new Nodes;
    return *n;
}

std::string key(std::string name) {
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return name;
}

} // namespace

void registerDeviceNode(const std::string& name, std::shared_ptr<Device> device) {
    Nodes& n = nodes();
    std::lock_guard<std::mutex> guard(n.mutex);
    // Registering a name again, in any case, replaces the earlier device.
    n.byName[key(name)] = std::move(device);
}

std::shared_ptr<Device> findDeviceNode(const std::string& name) {
    Nodes& n = nodes();
    std::lock_guard<std::mutex> guard(n.mutex);
    auto it = n.byName.find(key(name));
    return it == n.byName.end() ? nullptr : it->second;
}

void clearDeviceNodes() {
    Nodes& n = nodes();
    std::lock_guard<std::mutex> guard(n.mutex);
    n.byName.clear();
}

} // namespace sim
