/*
 * Implements the tree-delta event source. Each watched device has a WatchEntry holding its poller,
 * thread, running flag and shared subscriber list. An entry stays in watches_ while it has
 * subscribers, and moves to retired_ once it is stopped from its own thread. Every public
 * operation takes a ClientLock and then joins the retired pollers. Subscribe either joins an
 * existing watch of the same device or starts a new poller. Unsubscribe removes the subscriber
 * and, when none are left, stops the poller outside the lock. All pollers read the single shared
 * interval_.
 */
#include "velk/core/EventSourceVelkModTreeDelta.h"

#include "platform/thread.h"
#include "velk/core/AttributeConstants.h"
#include "velk/core/Conversions.h"
#include "velk/schema/ModRoot.h"

// Starting at the unset marker makes the first subscription always store its requested interval.
EventSourceVelkModTreeDelta::EventSourceVelkModTreeDelta() : interval_(kIntervalUnset) {}

EventSourceVelkModTreeDelta::~EventSourceVelkModTreeDelta() {
    // The pollers read this source's interval: stop them before it goes.
    Common::list<WatchEntry> watches;
    try {
        {
            EventPollerThread::ClientLock lock;
            // Under the lock the entries are moved to a local list and their flags cleared. The
            // joins below run after the lock is released, because a poller needs that lock to
            // finish its pass.
            watches = watches_;
            watches_.clear();
            for (auto it = watches.begin(); it != watches.end(); ++it) it->running->store(false);
            watches.insertRange(watches.end(), retired_.begin(), retired_.end());
            retired_.clear();
        }
        while (watches.begin() != watches.end()) {
            Stop(*watches.begin());
            watches.erase(watches.begin());
        }
    } catch (...) {
        // A killed owner can neither take the poller lock nor wait: the
        // pollers not joined yet are told to stop and left to end on their own.
        for (const Common::list<WatchEntry>* list : {&watches_, &retired_, &watches}) {
            // Only the flags are cleared here; the threads and pollers are not freed.
            for (auto it = list->begin(); it != list->end(); ++it) it->running->store(false);
        }
    }
}

void EventSourceVelkModTreeDelta::JoinRetired() {
    // A thread cannot join itself, so the caller's own retired entry stays in retired_ for a later
    // call or the destructor.
    const unsigned int self = GetCurrentThreadId();
    for (auto it = retired_.begin(); it != retired_.end();) {
        if (it->thread->GetThreadId() == self) {
            ++it;
            continue;
        }
        Stop(*it);
        it = retired_.erase(it);
    }
}

void EventSourceVelkModTreeDelta::Stop(WatchEntry& entry) {
    // The flag is cleared before the join so the poller's loop can exit. Stop then frees both raw
    // pointers, so each entry is stopped once and dropped from its list.
    entry.running->store(false);
    entry.thread->Join();
    entry.thread->Close();
    delete entry.thread;
    delete entry.poller;
}

bool EventSourceVelkModTreeDelta::AcceptsDevice(Common::shared_ptr<Core::Device> device) {
    EventPollerThread::ClientLock lock;
    JoinRetired();
    // Only a device whose dynamic type is Schema::ModRoot is accepted; an empty pointer gives
    // false.
    return dynamic_cast<Schema::ModRoot*>(device.get()) != nullptr;
}

void EventSourceVelkModTreeDelta::Subscribe(Common::map<std::string, Core::AttributeValue>& attributes,
                                            Common::shared_ptr<Core::Device> device,
                                            Common::shared_ptr<Core::EventSubscriber> subscriber,
                                            Common::shared_ptr<bool> flag) {
    EventPollerThread::ClientLock lock;
    JoinRetired();
    // Without a device or a subscriber there is nothing to watch or to tell.
    if (!device || !subscriber) return;

    const std::uint32_t requested =
        static_cast<std::uint32_t>(Common::StringToInt32(attributes[ATTR_NAME_POLL_INTERVAL_DELAY].ToString()));
    const std::uint32_t current = interval_.load();
    // Example: unset plus a request of 2000 gives 2000; a later 500 gives 500; a later 1000 or 0
    // leaves 500. A first request of 0 stores 0, which makes WaitInterval return at once.
    if (current == kIntervalUnset || (requested != 0 && requested < current)) interval_.store(requested);

    const EventPollerThread::SubscriberEntry subscription(subscriber, flag);
    for (auto it = watches_.begin(); it != watches_.end(); ++it) {
        if (it->device->IsSameDevice(device)) {
            // The subscriber joins the list the running poller already reads. Nothing checks for
            // duplicates; Unsubscribe removes every entry of the subscriber.
            it->subscribers->push_back(subscription);
            return;
        }
    }

    WatchEntry entry;
    // The flag is shared between this entry and the poller, so stopping from this side ends the
    // poller's loop.
    entry.running = Common::shared_ptr<std::atomic<bool>>(new std::atomic<bool>(true));
    entry.device = device;
    entry.subscribers = Common::shared_ptr<EventPollerThread::SubscriberList>(new EventPollerThread::SubscriberList());
    entry.subscribers->push_back(subscription);
    // The poller keeps a pointer to interval_, so it must be stopped before this source is
    // destroyed.
    entry.poller = new EventPollerThread(entry.running, &interval_, device, entry.subscribers);
    entry.thread = new Common::Synchronization::Thread(entry.poller);
    watches_.push_back(entry);
}

void EventSourceVelkModTreeDelta::Unsubscribe(Common::shared_ptr<Core::Device> device,
                                              Common::shared_ptr<Core::EventSubscriber> subscriber) {
    WatchEntry stopped;
    {
        EventPollerThread::ClientLock lock;
        JoinRetired();
        // Retired pollers are joined even when the device is empty.
        if (!device) return;
        auto watch = watches_.begin();
        while (watch != watches_.end() && !watch->device->IsSameDevice(device)) ++watch;
        if (watch == watches_.end()) return;

        EventPollerThread::SubscriberList& subscribers = *watch->subscribers;
        for (auto it = subscribers.begin(); it != subscribers.end();) {
            // Matching is by pointer, so every entry of this subscriber is removed.
            if (it->first.get() == subscriber.get()) {
                it = subscribers.erase(it);
            } else {
                ++it;
            }
        }
        // While other subscribers remain, the poller keeps running.
        if (subscribers.begin() != subscribers.end()) return;
        watch->running->store(false);
        stopped = *watch;
        watches_.erase(watch);
        if (stopped.thread->GetThreadId() == GetCurrentThreadId()) {
            // Asked from inside the poller's own pass.
            retired_.push_back(stopped);
            return;
        }
    }
    // Joined outside the poller lock: the poller takes that lock for each pass.
    Stop(stopped);
}

// An atomic read without the lock; it gives kIntervalUnset until the first subscription.
std::uint32_t EventSourceVelkModTreeDelta::GetPollInterval() const { return interval_.load(); }
