#pragma once
// Event sources of the library: objects that accept subscriptions for a
// device and report changes to the subscribers. A process-wide registry holds
// named creators of event sources; the library registers its tree-delta
// source when it is initialised.

#include <string>

#include "velk/core/AttributeSource.h"
#include "velk/core/AttributeValue.h"
#include "velk/core/Map.h"
#include "velk/core/SharedPtr.h"

namespace Core {

class Device;

class EventSource {
public:
    virtual ~EventSource();
};

// Receiver of event records; a record is valid only during the call.
class EventSubscriber {
public:
    virtual ~EventSubscriber();
    virtual void AddEvent(AttributeSource& event) = 0;
};

class DeviceEventSource : public EventSource {
public:
    ~DeviceEventSource() override;
    virtual bool AcceptsDevice(Common::shared_ptr<Device> device) = 0;
    virtual void Subscribe(Common::map<std::string, AttributeValue>& attributes, Common::shared_ptr<Device> device,
                           Common::shared_ptr<EventSubscriber> subscriber, Common::shared_ptr<bool> flag) = 0;
    virtual void Unsubscribe(Common::shared_ptr<Device> device, Common::shared_ptr<EventSubscriber> subscriber) = 0;
};

// Marker interfaces of what the poller is.
class EventPublisher {
public:
    virtual ~EventPublisher();
};

class CloneConsumer {
public:
    virtual ~CloneConsumer();
};

}  // namespace Core

class EventSourceCreatorBase {
public:
    virtual ~EventSourceCreatorBase();
    // A new event source, owned by the caller.
    virtual Core::EventSource* Create() = 0;
};

template <class Source>
class EventSourceCreator : public EventSourceCreatorBase {
public:
    Core::EventSource* Create() override { return new Source(); }
};

namespace Core {

// Appends (name, creator) unless an entry of that name exists.
void RegisterEventSource(const std::string& name, Common::shared_ptr<EventSourceCreatorBase> creator);
// A new event source made by the creator registered under the name (owned by
// the caller), or null when there is none.
EventSource* CreateEventSource(const std::string& name);

}  // namespace Core
