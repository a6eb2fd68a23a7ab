#pragma once
// Receiving side of devices: a device receives the devices its discover
// operations find, an association the devices that become its members.

#include "velk/core/List.h"
#include "velk/core/SharedPtr.h"

namespace Core {

class Device;

class DeviceSubscriber {
public:
    using DeviceIterator = Common::list<Common::shared_ptr<Device>>::iterator;

    virtual ~DeviceSubscriber();
    virtual bool AddDevice(Common::shared_ptr<Device> device) = 0;
    // Answers the position after the removed device.
    virtual DeviceIterator RemoveDevice(Common::shared_ptr<Device> device) = 0;
};

}  // namespace Core
