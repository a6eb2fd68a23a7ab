#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string_view>

#include "../ascii.h"
#include "object_name.h"
#include "sim/devnodes.h"
#include "sim/machine.h"
#include "sim/topology.h"
#include "storage_from_description.h"
#include "kept_devices.h"
#include "../description/device_state_file.h"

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

namespace {

// The storage belongs to the machine it was made for: a new current machine
// gets a new one. The weak reference keeps the machine's control block, so a
// later machine cannot compare equal to a gone one.
struct Slot {
    std::mutex mutex;
    std::weak_ptr<const Machine> machine;
    std::shared_ptr<Storage> storage;
};

Slot& slot() {
    static auto* s = new Slot;
    return *s;
}

void saveDeviceStateAtExit() { saveDeviceState(); }

} // namespace

std::shared_ptr<Storage> storage() {
    Slot& s = slot();
    const auto machine = currentMachine();
    std::lock_guard<std::mutex> guard(s.mutex);
    const bool sameMachine = !s.machine.owner_before(machine) && !machine.owner_before(s.machine);
    if (!s.storage || !sameMachine) {
        s.machine = machine;
        s.storage = storageFromDescription(machine->storage);
        if (!machine->storage.keptStates.empty()) {
            restoreDeviceStates(*s.storage, machine->storage.keptStates);
        }
        if (!machine->storage.deviceState.empty()) {
            static std::once_flag registered;
            std::call_once(registered, [] { std::atexit(saveDeviceStateAtExit); });
        }
    }
    return s.storage;
}

void restartStorage() {
    Slot& s = slot();
    std::shared_ptr<Storage> gone;  // let go of after the lock
    std::lock_guard<std::mutex> guard(s.mutex);
    gone.swap(s.storage);
}

void saveDeviceState() {
    Slot& s = slot();
    std::lock_guard<std::mutex> guard(s.mutex);
    const std::shared_ptr<const Machine> machine = s.machine.lock();
    if (!s.storage || !machine || machine->storage.deviceState.empty()) {
        return;
    }
    std::string error;
    if (!description::writeDeviceStates(machine->storage.deviceState, saveDeviceStates(*s.storage), &error)) {
        std::fprintf(stderr, "ostrel: cannot save the device state: %s\n", error.c_str());
    }
}

} // namespace sim
