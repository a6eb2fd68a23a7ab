#include "os_common/hal/storageApiVelk/LibraryDeviceIndex.h"

#include "velk/core/AttributeConstants.h"

namespace hal {

namespace {

bool carries(Core::Device& device, const std::string& id)
{
    return device.HasAttribute(ATTR_NAME_UNIQUE_ID) && device.GetAttributeText(ATTR_NAME_UNIQUE_ID) == id;
}

} // namespace

LibraryDeviceIndex::DevicePtr LibraryDeviceIndex::find(const DevicePtr& root, const std::string& id) const
{
    DevicePtr device;
    {
        std::lock_guard<std::mutex> hold(mutex_);
        const auto entry = devices_.find(id);
        if (!current() || entry == devices_.end() || shared_.count(id) != 0) {
            return DevicePtr();
        }
        device = entry->second;
    }
    if (!device->IsPresent() || !carries(*device, id)) {
        return DevicePtr();
    }
    for (DevicePtr link = device; link.get() != root.get();) {
        if (!link->HasParent()) {
            return DevicePtr();
        }
        link = link->GetParent();
        if (!link->IsPresent()) {
            return DevicePtr();
        }
    }
    return device;
}

bool LibraryDeviceIndex::shared(const std::string& id) const
{
    std::lock_guard<std::mutex> hold(mutex_);
    return shared_.count(id) != 0;
}

void LibraryDeviceIndex::rebuild(const DevicePtr& root)
{
    std::lock_guard<std::mutex> hold(mutex_);
    devices_.clear();
    shared_.clear();
    // Taken before the walk: a change during it makes the next use build again.
    builtAt_ = Core::Device::IdentityChanges();
    add(root);
}

bool LibraryDeviceIndex::current() const
{
    return builtAt_ == Core::Device::IdentityChanges();
}

void LibraryDeviceIndex::add(const DevicePtr& device)
{
    if (!device || !device->IsPresent()) {
        return;
    }
    if (device->HasAttribute(ATTR_NAME_UNIQUE_ID)) {
        const std::string id = device->GetAttributeText(ATTR_NAME_UNIQUE_ID);
        if (!devices_.emplace(id, device).second) {
            shared_.insert(id);
        }
    }
    for (auto child = device->BeginChildren(); child != device->EndChildren(); ++child) {
        add(*child);
    }
}

} // namespace hal
