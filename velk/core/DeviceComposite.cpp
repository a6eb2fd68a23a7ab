#include "velk/core/DeviceComposite.h"

namespace Core {

DeviceComposite::DeviceComposite() = default;

DeviceComposite::DeviceComposite(const DeviceComposite& other) : Device(other) {}

DeviceComposite::~DeviceComposite() {
    // Associations may link devices of the subtree to each other; dropping
    // them first lets every descendant go with its parent.
    RemoveAllAssociations(true);
    // A child that outlives its parent (another holder keeps it) must not
    // point back at it.
    for (ChildIterator it = children_.begin(); it != children_.end(); ++it) (*it)->parent_ = nullptr;
    children_.clear();
}

Device::ChildIterator DeviceComposite::BeginChildren() { return children_.begin(); }

Device::ChildIterator DeviceComposite::EndChildren() { return children_.end(); }

bool DeviceComposite::AddChild(Common::shared_ptr<Device> device) {
    children_.push_back(device);
    return true;
}

Device::ChildIterator DeviceComposite::RemoveChild(Common::shared_ptr<Device> device) {
    for (ChildIterator it = children_.begin(); it != children_.end(); ++it) {
        if (it->get() == device.get()) return children_.erase(it);
    }
    return children_.end();
}

}  // namespace Core
