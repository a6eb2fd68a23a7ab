#pragma once
// The poller of one watched device: it re-enumerates a private copy of the
// device's tree at the poll interval and publishes the changes of each pass
// to the subscribers.

#include <atomic>
#include <cstdint>
#include <string>

#include "velk/core/Device.h"
#include "velk/core/EventDelta.h"
#include "velk/core/EventSource.h"
#include "velk/core/List.h"
#include "velk/core/Pair.h"
#include "velk/core/RecursiveProcessMutex.h"
#include "velk/core/SharedPtr.h"
#include "velk/core/Thread.h"

class EventPollerThread : public Common::Synchronization::Threadable,
                          public EventDelta,
                          public Core::EventPublisher,
                          public Core::CloneConsumer {
public:
    // (subscriber, flag handed in with the subscription)
    using SubscriberEntry = Common::pair<Common::shared_ptr<Core::EventSubscriber>, Common::shared_ptr<bool>>;
    using SubscriberList = Common::list<SubscriberEntry>;

    // Runs discovery and reads, skips associations, leaves writes pending.
    class EventRefreshPredicate : public Core::Device::ReenumeratePredicate {
    public:
        bool AllowAssociation(Common::shared_ptr<Core::Device> device, const std::string& operationName) override;
        bool RegisterWrites() override;
    };

    // Holds the poller lock for a change of subscriptions. A poller running its
    // passes back to back would otherwise take the lock again at once each time
    // it lets go, and could keep a subscriber out indefinitely: a poller waits
    // before each pass until no such holder is waiting for the lock or holds it.
    class ClientLock {
    public:
        ClientLock();
        ~ClientLock();
        ClientLock(const ClientLock&) = delete;
        ClientLock& operator=(const ClientLock&) = delete;

    private:
        Common::shared_ptr<Common::Synchronization::RecursiveProcessMutex> mutex_;
    };

    EventPollerThread(Common::shared_ptr<std::atomic<bool>> running, const std::atomic<std::uint32_t>* interval,
                      Common::shared_ptr<Core::Device> device, Common::shared_ptr<SubscriberList> subscribers);
    ~EventPollerThread() override;

    void Run() override;
    void Finish() override;

private:
    bool ShouldRun();
    void WaitInterval();
    void RefreshAndPublish(Common::shared_ptr<Core::Device> privateDevice);

    Common::shared_ptr<std::atomic<bool>> running_;
    const std::atomic<std::uint32_t>* interval_;
    Common::shared_ptr<Core::Device> device_;
    Common::shared_ptr<SubscriberList> subscribers_;
    // Read on the subscribing thread: the poller thread reads the caller's
    // attributes as little as it can, since their stores take no lock.
    std::string watchedId_;
    bool watchedIsRoot_;
};
