#pragma once
// The process-wide notifier told of every device about to be re-enumerated.

#include "velk/core/List.h"
#include "velk/core/SharedPtr.h"

namespace Core {

class Device;

class DeviceEventSubscriber {
public:
    virtual ~DeviceEventSubscriber();
    virtual void DeviceEvent(Common::shared_ptr<Device> device) = 0;
};

class DeviceEventPublisher {
public:
    void AddSubscriber(Common::shared_ptr<DeviceEventSubscriber> subscriber);
    // Hands the device to every subscriber, in the order they were added.
    void Publish(Common::shared_ptr<Device> device);

private:
    Common::list<Common::shared_ptr<DeviceEventSubscriber>> subscribers_;
};

// The one publisher of the process, created when the library is loaded.
Common::shared_ptr<DeviceEventPublisher> GetDeviceEventPublisher();

}  // namespace Core
