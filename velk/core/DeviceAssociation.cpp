/*
 * Holds one association's members as shared pointers in insertion order; AddToAssociation scans
 * BeginDevices to EndDevices for a member before adding it through AddDevice.
 */
#include "velk/core/DeviceAssociation.h"

#include "velk/core/Device.h"

namespace Core {

DeviceAssociation::DeviceAssociation(const std::string& name) : name_(name) {}

DeviceAssociation::~DeviceAssociation() = default;

std::string DeviceAssociation::GetName() const { return name_; }

bool DeviceAssociation::AddDevice(Common::shared_ptr<Device> device) {
    members_.push_back(device);
    return true;
}

DeviceSubscriber::DeviceIterator DeviceAssociation::RemoveDevice(Common::shared_ptr<Device> device) {
    for (DeviceIterator it = members_.begin(); it != members_.end(); ++it) {
        if (it->get() == device.get()) return members_.erase(it);
    }
    // A device that is not a member leaves the list unchanged, and the end position is answered.
    return members_.end();
}

DeviceSubscriber::DeviceIterator DeviceAssociation::BeginDevices() { return members_.begin(); }

DeviceSubscriber::DeviceIterator DeviceAssociation::EndDevices() { return members_.end(); }

}  // namespace Core
