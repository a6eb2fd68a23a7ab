/*
 * Runs the polling loop of one watched device on its own thread. Run finds the root above the
 * watched device, clones the tree once, and looks up the watched device in that clone by unique
 * id. It then alternates WaitInterval and RefreshAndPublish until ShouldRun fails. Each pass
 * re-enumerates the private copy and publishes the difference from a snapshot taken just before.
 * Passes and subscription changes share the process-wide poller mutex; ClientLock and the
 * waiting-client count make a poller yield to subscribers between passes.
 */
#include "velk/core/EventPollerThread.h"

#include "platform/clock.h"
#include "velk/core/AttributeConstants.h"
#include "velk/core/DeviceFinder.h"
#include "velk/core/ProcessLocks.h"
#include "velk/core/ScopedMutexLock.h"
#include "velk/core/Utilities.h"

namespace {
using Attribute = Common::pair<std::string, Core::AttributeValue>;
constexpr int kUp = 1;
constexpr int kDown = 2;

// Threads waiting for or holding the poller lock through a ClientLock.
std::atomic<int>& WaitingClients() {
    // A function-local static, so every ClientLock and every poller in the process shares the same
    // count.
    static std::atomic<int> count{0};
    return count;
}
}  // namespace

EventPollerThread::ClientLock::ClientLock() : mutex_(Common::Synchronization::GetPollerMutex()) {
    // The count goes up before blocking on the mutex, so a poller between passes already sees the
    // waiter and holds back.
    WaitingClients().fetch_add(1);
    try {
        mutex_->Lock();
    } catch (...) {
        // A killed thread's lock throws: it no longer waits, so the pollers
        // must not keep waiting for it.
        WaitingClients().fetch_sub(1);
        throw;
    }
}

EventPollerThread::ClientLock::~ClientLock() {
    mutex_->Unlock();
    // The count covers the whole time the lock is held, so it drops only after the unlock.
    WaitingClients().fetch_sub(1);
}

bool EventPollerThread::EventRefreshPredicate::AllowAssociation(Common::shared_ptr<Core::Device>, const std::string&) {
    // Returning false skips every association during a poll refresh.
    return false;
}

bool EventPollerThread::EventRefreshPredicate::RegisterWrites() { return true; }

EventPollerThread::EventPollerThread(Common::shared_ptr<std::atomic<bool>> running,
                                     const std::atomic<std::uint32_t>* interval,
                                     Common::shared_ptr<Core::Device> device,
                                     Common::shared_ptr<SubscriberList> subscribers)
    : running_(running),
      interval_(interval),
      device_(device),
      subscribers_(subscribers),
      watchedId_(device->GetAttributeText(ATTR_NAME_UNIQUE_ID)),
      watchedIsRoot_(device->GetAttributeText(ATTR_NAME_TYPE) == ATTR_VALUE_TYPE_MOD_ROOT) {}

EventPollerThread::~EventPollerThread() = default;

void EventPollerThread::Finish() {}

bool EventPollerThread::ShouldRun() {
    if (!running_->load()) return false;
    // A watched device that is not the root stops being polled once the caller's device no longer
    // has a parent.
    return watchedIsRoot_ || device_->HasParent();
}

void EventPollerThread::WaitInterval() {
    // The interval is read once per wait, so a lowered interval takes effect from the next wait.
    // Elapsed time is whole seconds times 1000, checked every 500 ms. With 1500 the wait ends once
    // the clock shows 2 s (2000 >= 1500); with 300001 it ends at 301 s; with 0 it ends at once.
    // Clearing running_ also ends the wait early.
    const std::uint32_t interval = interval_->load();
    const time_t start = plat::now_time_t();
    while (running_->load()) {
        const time_t now = plat::now_time_t();
        if (static_cast<std::uint32_t>((now - start) * 1000) >= interval) return;
        Common::Sleep(500);
    }
}

void EventPollerThread::RefreshAndPublish(Common::shared_ptr<Core::Device> privateDevice) {
    // Yields while any ClientLock is waiting or held, and returns without a pass if the poller is
    // stopped in the meantime.
    while (WaitingClients().load() > 0) {
        if (!running_->load()) return;
        Common::Sleep(0);
    }
    Common::shared_ptr<Common::Synchronization::RecursiveProcessMutex> mutex =
        Common::Synchronization::GetPollerMutex();
    Common::Synchronization::ScopedMutexLock<Common::Synchronization::RecursiveProcessMutex> lock(mutex.get());
    // The snapshot holds the state before this pass, and the difference is taken from it to the
    // refreshed private device.
    Common::shared_ptr<Core::Device> snapshot = privateDevice->CloneTree();
    EventRefreshPredicate predicate;
    privateDevice->ReenumerateAndNotify(predicate);
    // A subscriber may end a subscription from inside AddEvent: walk a copy.
    const SubscriberList subscribers = *subscribers_;
    for (auto it = subscribers.begin(); it != subscribers.end(); ++it) {
        // Only the subscriber is used here; the flag stored with the subscription is not read.
        PublishTreeDelta(it->first, snapshot, privateDevice);
    }
    snapshot->Reset();
}

void EventPollerThread::Run() {
    Core::DeviceFinder rootFinder(device_);
    rootFinder.AddAttribute(Attribute(ATTR_NAME_TYPE, ATTR_VALUE_TYPE_MOD_ROOT));
    // If no root is found, the thread ends at once without polling.
    Common::shared_ptr<Core::Device> root = rootFinder.Find(kUp);
    if (!root) return;
    // Polling works only on this clone, so this thread never re-enumerates the caller's tree.
    Common::shared_ptr<Core::Device> privateRoot = root->CloneTree();

    Core::DeviceFinder deviceFinder(privateRoot);
    deviceFinder.AddAttribute(Attribute(ATTR_NAME_UNIQUE_ID, watchedId_));
    Common::shared_ptr<Core::Device> privateDevice = deviceFinder.Find(kDown);

    // A watched device that has no copy (no identity yet, or stale) has nothing to poll.
    while (privateDevice && ShouldRun()) {
        WaitInterval();
        // Checked again after the wait, so a stop that arrives during the wait skips the pass.
        if (!ShouldRun()) continue;
        RefreshAndPublish(privateDevice);
    }
    privateRoot->Reset();
}
