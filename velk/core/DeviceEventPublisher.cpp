/*
 * Keeps one process-wide list of subscribers and hands each published device to them in turn;
 * subscribers are only ever added.
 */
#include "velk/core/DeviceEventPublisher.h"

#include "velk/core/Device.h"

namespace Core {

DeviceEventSubscriber::~DeviceEventSubscriber() = default;

void DeviceEventPublisher::AddSubscriber(Common::shared_ptr<DeviceEventSubscriber> subscriber) {
    subscribers_.push_back(subscriber);
}

void DeviceEventPublisher::Publish(Common::shared_ptr<Device> device) {
    for (auto it = subscribers_.begin(); it != subscribers_.end(); ++it) (*it)->DeviceEvent(device);
}

Common::shared_ptr<DeviceEventPublisher> GetDeviceEventPublisher() {
    static Common::shared_ptr<DeviceEventPublisher> publisher(new DeviceEventPublisher());
    return publisher;
}

namespace {
// Calling the accessor during static initialization builds the publisher at load instead of at
// first use.
const bool publisherCreatedAtLoad = (GetDeviceEventPublisher(), true);
}

}  // namespace Core
