#pragma once
// The poller of one watched device: it re-enumerates a private copy of the
// device's tree at the poll interval and publishes the changes of each pass
// to the subscribers.

#include <atomic>
#include <cstdint>

#include "velk/core/Device.h"
#include "velk/core/EventDelta.h"
#include "velk/core/EventSource.h"
#include "velk/core/List.h"
#include "velk/core/Pair.h"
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
};
