#pragma once
// The library's event source over a device tree: one poller thread per
// watched device publishes the tree's changes to that device's subscribers.
// Every subscription should end before the source is destroyed; the
// destructor stops and joins any poller still running.
//
// A subscriber may end its subscription from inside AddEvent, on the poller's
// own thread. When that empties the device's subscriber list the poller is
// told to stop but cannot join itself: it ends after the pass under way and
// is joined by the next operation of this source that takes the poller lock
// on another thread, or by the destructor.

#include <atomic>
#include <cstdint>

#include "velk/core/AttributeConstants.h"
#include "velk/core/EventPollerThread.h"
#include "velk/core/EventSource.h"
#include "velk/core/Thread.h"

// The name under which the library registers this source.
VELK_TEXT_CONSTANT(EVENT_SOURCE_VELKMOD_TREE_DELTA)

class EventSourceVelkModTreeDelta : public Core::DeviceEventSource {
public:
    // The poll interval before the first subscription.
    static constexpr std::uint32_t kIntervalUnset = 300001;

    EventSourceVelkModTreeDelta();
    ~EventSourceVelkModTreeDelta() override;

    // True for the root of a tree.
    bool AcceptsDevice(Common::shared_ptr<Core::Device> device) override;
    // Reads "ATTR_NAME_POLL_INTERVAL_DELAY" (milliseconds): the first
    // subscription sets the interval, later ones can only lower it (0 never
    // does). The first subscriber of a device starts its poller.
    void Subscribe(Common::map<std::string, Core::AttributeValue>& attributes, Common::shared_ptr<Core::Device> device,
                   Common::shared_ptr<Core::EventSubscriber> subscriber, Common::shared_ptr<bool> flag) override;
    // Removes the subscriber; the last one of a device stops and joins its
    // poller (later, when called on that poller's thread).
    void Unsubscribe(Common::shared_ptr<Core::Device> device, Common::shared_ptr<Core::EventSubscriber> subscriber) override;

    std::uint32_t GetPollInterval() const;

private:
    struct WatchEntry {
        EventPollerThread* poller = nullptr;
        Common::Synchronization::Thread* thread = nullptr;
        Common::shared_ptr<std::atomic<bool>> running;
        Common::shared_ptr<Core::Device> device;
        Common::shared_ptr<EventPollerThread::SubscriberList> subscribers;
    };

    static void Stop(WatchEntry& entry);
    // Joins the stopped pollers other than the calling thread's own. Called
    // under the poller lock: a stopped poller no longer needs it once its
    // last pass has let it go.
    void JoinRetired();

    std::atomic<std::uint32_t> interval_;
    Common::list<WatchEntry> watches_;
    // Pollers stopped from their own thread, not yet joined.
    Common::list<WatchEntry> retired_;
};
