#include <string_view>

#include "../ascii.h"
#include "object_name.h"
#include "sim/devnodes.h"
#include "sim/machine.h"
#include "sim/topology.h"
#include "storage_from_description.h"

namespace sim {

std::string objectKey(std::string_view name) {
    if (name.size() >= 4 && name[0] == '\\' && name[1] == '\\' && (name[2] == '.' || name[2] == '?') &&
        name[3] == '\\') {
        name.remove_prefix(4);
    }
    if (!name.empty() && name.back() == '\\') {
        name.remove_suffix(1);
    }
    return asciiUpper(std::string(name));
}

std::shared_ptr<Adapter> Storage::addAdapter(std::string name, PciIdentity pci, std::string service,
                                             TransferLimits limits) {
    auto adapter = std::make_shared<Adapter>(std::move(name), pci, std::move(service), limits);
    std::lock_guard<std::mutex> guard(mutex_);
    adapters_.push_back(adapter);
    return adapter;
}

void Storage::addObject(const std::string& name, std::shared_ptr<Adapter> adapter, std::optional<ScsiAddress> address) {
    std::lock_guard<std::mutex> guard(mutex_);
    objects_[objectKey(name)] = DeviceObject{name, std::move(adapter), address};
}

std::optional<DeviceObject> Storage::findObject(const std::string& name) const {
    std::lock_guard<std::mutex> guard(mutex_);
    auto it = objects_.find(objectKey(name));
    if (it == objects_.end()) {
        return std::nullopt;
    }
    return it->second;
}

std::vector<std::shared_ptr<Adapter>> Storage::adapters() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return adapters_;
}

void Storage::setDevNodes(std::shared_ptr<const DevNodeTree> tree) {
    std::lock_guard<std::mutex> guard(mutex_);
    devNodes_ = std::move(tree);
}

std::shared_ptr<const DevNodeTree> Storage::devNodes() const {
    std::lock_guard<std::mutex> guard(mutex_);
    if (!devNodes_) {
        devNodes_ = std::make_shared<const DevNodeTree>();
    }
    return devNodes_;
}

std::shared_ptr<Storage> storage() {
    // The storage belongs to the machine it was made for: a new current
    // machine gets a new one. The weak reference keeps the machine's control
    // block, so a later machine cannot compare equal to a gone one.
    struct Slot {
        std::mutex mutex;
        std::weak_ptr<const Machine> machine;
        std::shared_ptr<Storage> storage;
    };
    static auto* slot = new Slot;
    const auto machine = currentMachine();
    std::lock_guard<std::mutex> guard(slot->mutex);
    const bool sameMachine = !slot->machine.owner_before(machine) && !machine.owner_before(slot->machine);
    if (!slot->storage || !sameMachine) {
        slot->machine = machine;
        slot->storage = storageFromDescription(machine->storage);
    }
    return slot->storage;
}

} // namespace sim
