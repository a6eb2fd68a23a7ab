/*
 * Keeps a process-wide list of named event-source creators behind the registry mutex, and defines
 * the destructors of the event interfaces. Registration keeps the first creator of each name, and
 * creation searches the list in order and returns a new source from the matching creator.
 */
#include "velk/core/EventSource.h"

#include "velk/core/List.h"
#include "velk/core/Pair.h"
#include "velk/core/ProcessLocks.h"
#include "velk/core/ScopedMutexLock.h"

namespace Core {

namespace {

using Entry = Common::pair<std::string, Common::shared_ptr<EventSourceCreatorBase>>;
using RegistryLock = Common::Synchronization::ScopedMutexLock<Common::Synchronization::RecursiveProcessMutex>;

// The event-source registry, in registration order; it lives until process exit.
Common::list<Entry>& EventSourceRegistry() {
    // A function-local static, built on the first call and shared by registration and creation.
    static Common::list<Entry> entries;
    return entries;
}

}  // namespace

EventSource::~EventSource() = default;
EventSubscriber::~EventSubscriber() = default;
DeviceEventSource::~DeviceEventSource() = default;
EventPublisher::~EventPublisher() = default;
CloneConsumer::~CloneConsumer() = default;

void RegisterEventSource(const std::string& name, Common::shared_ptr<EventSourceCreatorBase> creator) {
    Common::shared_ptr<Common::Synchronization::RecursiveProcessMutex> mutex =
        Common::Synchronization::GetEventSourceRegistryMutex();
    // The lock is held across both the search and the append, so two registrations of one name
    // cannot both append.
    RegistryLock lock(mutex.get());
    Common::list<Entry>& entries = EventSourceRegistry();
    for (auto it = entries.begin(); it != entries.end(); ++it) {
        // A duplicate name is ignored, and the earlier creator stays.
        if (it->first == name) return;
    }
    entries.push_back(Entry(name, creator));
}

EventSource* CreateEventSource(const std::string& name) {
    Common::shared_ptr<Common::Synchronization::RecursiveProcessMutex> mutex =
        Common::Synchronization::GetEventSourceRegistryMutex();
    RegistryLock lock(mutex.get());
    Common::list<Entry>& entries = EventSourceRegistry();
    for (auto it = entries.begin(); it != entries.end(); ++it) {
        if (it->first == name) return it->second->Create();
    }
    // An unknown name gives a null pointer and creates nothing.
    return nullptr;
}

}  // namespace Core

EventSourceCreatorBase::~EventSourceCreatorBase() = default;
