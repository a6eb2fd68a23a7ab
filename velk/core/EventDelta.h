#pragma once
// Compares two states of one device subtree (before and after a refresh) and
// hands every difference to a subscriber as an event record: a device that
// appeared (NEW), vanished (DELETED), or one attribute that changed (CHANGED).
// Children are paired by identity (IsSameDevice); the walk is depth first.

#include <string>

#include "velk/core/AttributePublisher.h"
#include "velk/core/AttributeValue.h"
#include "velk/core/SharedPtr.h"

namespace Core {
class Device;
class EventSubscriber;
}  // namespace Core

class EventDelta : public Core::AttributePublisher {
public:
    ~EventDelta() override;

    // An empty pointer stands for no device on that side.
    void PublishTreeDelta(Common::shared_ptr<Core::EventSubscriber> subscriber, Common::shared_ptr<Core::Device> oldDevice,
                          Common::shared_ptr<Core::Device> newDevice);
    void PublishAttributeChanges(Common::shared_ptr<Core::EventSubscriber> subscriber,
                                 Common::shared_ptr<Core::Device> oldDevice, Common::shared_ptr<Core::Device> newDevice);
    void PublishPresenceChange(Common::shared_ptr<Core::EventSubscriber> subscriber,
                               Common::shared_ptr<Core::Device> oldDevice, Common::shared_ptr<Core::Device> newDevice);
    void PublishEvent(Common::shared_ptr<Core::EventSubscriber> subscriber, Common::shared_ptr<Core::Device> device,
                      const std::string& qualifier, const std::string& attributeName, const Core::AttributeValue& oldValue,
                      const Core::AttributeValue& newValue);
};
