// Event sources and the poller thread, on the stand-in's virtual clock.

#include <gtest/gtest.h>

#include <atomic>
#include <functional>

#include "device_test_support.h"
#include "killed_owner.h"
#include "platform/clock.h"
#include "platform/testing.h"
#include "velk/core/EventSourceVelkModTreeDelta.h"
#include "velk/core/Library.h"
#include "velk/schema/ModRoot.h"

namespace {

using namespace velktest;

// Root ids start with "MR" and node ids with "N", as the expected records show.
struct PollRootTag { static constexpr const char* kType = ATTR_VALUE_TYPE_MOD_ROOT; static constexpr const char* kPrefix = "MR"; };
struct PollNodeTag { static constexpr const char* kType = "TEST_POLL_NODE"; static constexpr const char* kPrefix = "N"; };
using Root = TestRoot<PollRootTag>;
using Node = TestDevice<PollNodeTag>;

// Records events on the poller thread; the count may be read from any thread,
// the records once the poller has stopped.
class Recorder : public Core::EventSubscriber {
public:
    // Keeps the part of the qualifier after the last "QUALIFIER_", which is 10 characters long,
    // followed by the unique id, as in "NEW_DEVICE MR:0,N:0".
    void AddEvent(Core::AttributeSource& event) override {
        std::string qualifier = event.GetAttributeText(ATTR_NAME_EVENT_QUALIFIER);
        records.push_back(qualifier.substr(qualifier.rfind("QUALIFIER_") + 10) + " " +
                          event.GetAttributeText(ATTR_NAME_UNIQUE_ID));
        ++count;
    }
    // Sleeping lets virtual time run on while the poller sleeps too. A poller
    // that never sleeps keeps virtual time still: then only yield.
    void WaitFor(int events, bool pollerNeverSleeps = false) {
        // Gives up after a million tries, so the assertion fails rather than the test hanging.
        // Sleep(0) only yields.
        for (long waited = 0; count.load() < events && waited < 1000000; ++waited) Sleep(pollerNeverSleeps ? 0 : 100);
        ASSERT_GE(count.load(), events);
    }
    std::atomic<int> count{0};
    std::vector<std::string> records;
};

// Ends its own subscription from inside its first event.
class Leaver : public Recorder {
public:
    void AddEvent(Core::AttributeSource& event) override {
        Recorder::AddEvent(event);
        // Unsubscribes itself inside the poller's delivery; while source is null it acts as a
        // plain recorder.
        if (source != nullptr) source->Unsubscribe(watched, *self);
    }
    EventSourceVelkModTreeDelta* source = nullptr;
    DevicePtr watched;
    // Points at the test's own shared pointer, so Unsubscribe receives the very object that was
    // subscribed.
    const Common::shared_ptr<Core::EventSubscriber>* self = nullptr;
};

// The poll interval is given as text in milliseconds; the interval test shows how unusual text is
// read.
Common::map<std::string, Core::AttributeValue> Interval(const std::string& milliseconds) {
    Common::map<std::string, Core::AttributeValue> attributes;
    attributes.insert(Attribute(ATTR_NAME_POLL_INTERVAL_DELAY, milliseconds));
    return attributes;
}

class Poller : public ::testing::Test {
protected:
    void SetUp() override {
        // The counts are statics that survive between tests, so the device count is reset first.
        devices().store(0);
        Root::Registry().clear();
        Root::Registry().push_back(MakeOperation(
            "OPERATION_TEST_DISCOVER", Core::DeviceOperation::KIND_DISCOVER, 7, [](Core::Device& device, TestOperation& self) {
                ++passes();
                for (int n = 0; n < devices().load(); ++n) {
                    self.PublishDevice(device, DevicePtr(new Node(std::to_string(n))));
                }
                return Core::OperationReturn();
            }));
        root = Root::Create("0");
    }
    void TearDown() override { Root::Registry().clear(); }

    // How many devices the discovery finds below the root.
    static std::atomic<int>& devices() {
        // Function-local statics let the capture-free discover lambda reach the counts. They are
        // atomic because the poller thread reads them while the test thread changes them.
        static std::atomic<int> count{0};
        return count;
    }
    // How many discoveries of the root have run.
    static std::atomic<int>& passes() {
        static std::atomic<int> count{0};
        return count;
    }

    // Every Sleep in these tests runs under the virtual clock.
    plat::test::VirtualClockScope virtualTime;
    DevicePtr root;
    Common::shared_ptr<bool> flag{new bool(false)};
};

// The first subscriber, at interval 1000, gets N:0 from a one-device pass. A slower second
// subscription leaves the interval at 1000. After the first leaves and the count rises to 2, the
// second gets only N:1, because N:0 is already known to the poller. The root itself never gains
// children.
TEST_F(Poller, SubscribersReceiveTheChangesOfEachPassUntilTheLastOneLeaves) {
    EventSourceVelkModTreeDelta source;
    Common::shared_ptr<Recorder> first(new Recorder());
    Common::shared_ptr<Recorder> second(new Recorder());
    auto interval = Interval("1000");
    devices().store(1);
    source.Subscribe(interval, root, first, flag);
    first->WaitFor(1);

    auto slower = Interval("2000");
    source.Subscribe(slower, root, second, flag);
    EXPECT_EQ(source.GetPollInterval(), 1000u);
    source.Unsubscribe(root, first);
    devices().store(2);
    second->WaitFor(1);
    source.Unsubscribe(root, second);

    EXPECT_EQ(first->records, std::vector<std::string>{"NEW_DEVICE MR:0,N:0"});
    EXPECT_EQ(second->records, std::vector<std::string>{"NEW_DEVICE MR:0,N:1"});
    EXPECT_TRUE(root->BeginChildren() == root->EndChildren()) << "the poller works on its own copy";
}

TEST_F(Poller, IntervalIsSetByTheFirstSubscriptionAndOnlyLoweredAfter) {
    struct Case {
        std::vector<std::string> texts;
        std::uint32_t interval;
    };
    // Worked cases: 5000 then 2000 lowers the interval to 2000, and 9000 is ignored. "-1" reads as
    // 0xFFFFFFFF. Neither "0" nor "abc" lowers 700. " +300ms" reads as 300.
    const std::vector<Case> cases = {
        {{"5000", "2000", "9000"}, 2000u},
        {{"-1"}, 0xFFFFFFFFu},
        {{"700", "0", "abc"}, 700u},
        {{" +300ms"}, 300u},
    };
    for (const Case& test : cases) {
        EventSourceVelkModTreeDelta source;
        EXPECT_EQ(source.GetPollInterval(), EventSourceVelkModTreeDelta::kIntervalUnset);
        std::vector<Common::shared_ptr<Recorder>> recorders;
        for (const std::string& text : test.texts) {
            recorders.push_back(Common::shared_ptr<Recorder>(new Recorder()));
            auto attributes = Interval(text);
            source.Subscribe(attributes, root, recorders.back(), flag);
        }
        EXPECT_EQ(source.GetPollInterval(), test.interval) << test.texts.front();
        for (auto& recorder : recorders) source.Unsubscribe(root, recorder);
    }
}

// Without an interval attribute the interval is 0 and passes run back to back, so WaitFor must
// only yield.
TEST_F(Poller, WithoutIntervalTheFirstSubscriptionPollsBackToBack) {
    EventSourceVelkModTreeDelta source;
    Common::shared_ptr<Recorder> recorder(new Recorder());
    Common::map<std::string, Core::AttributeValue> none;
    source.Subscribe(none, root, recorder, flag);
    EXPECT_EQ(source.GetPollInterval(), 0u);
    devices().store(1);
    recorder->WaitFor(1, true);
    source.Unsubscribe(root, recorder);
}

TEST_F(Poller, ABackToBackPollerLetsSubscriptionChangesInBetweenTwoPasses) {
    EventSourceVelkModTreeDelta source;
    Common::shared_ptr<Recorder> recorder(new Recorder());
    Common::map<std::string, Core::AttributeValue> none;
    source.Subscribe(none, root, recorder, flag);
    const int start = passes().load();
    // Waits for at least two passes, so the poller is already looping back to back before the
    // rounds start.
    for (long yields = 0; passes().load() < start + 2 && yields < 1000000; ++yields) Sleep(0);
    ASSERT_GE(passes().load(), start + 2);
    // A poller that took its lock again at once each time could run any
    // number of passes while a subscriber waits: one in flight, at most one
    // begun before the waiter announced itself.
    for (int round = 0; round < 50; ++round) {
        const int before = passes().load();
        // The pass count is read before asking for the ClientLock and again while holding it.
        EventPollerThread::ClientLock lock;
        EXPECT_LE(passes().load() - before, 2) << "round " << round;
    }
    source.Unsubscribe(root, recorder);
}

// Both subscribe before any device exists. The leaver receives N:0 and drops out inside that
// event, so N:1 from the next pass reaches only the staying recorder.
TEST_F(Poller, ASubscriberMayLeaveFromInsideItsEvent) {
    EventSourceVelkModTreeDelta source;
    Leaver* leaver = new Leaver();
    Common::shared_ptr<Core::EventSubscriber> leaving(leaver);
    leaver->source = &source;
    leaver->watched = root;
    leaver->self = &leaving;
    Common::shared_ptr<Recorder> staying(new Recorder());
    auto interval = Interval("1000");
    source.Subscribe(interval, root, leaving, flag);
    source.Subscribe(interval, root, staying, flag);
    devices().store(1);
    staying->WaitFor(1);
    devices().store(2);
    staying->WaitFor(2);
    source.Unsubscribe(root, staying);
    leaver->watched = DevicePtr();

    EXPECT_EQ(leaver->records, std::vector<std::string>{"NEW_DEVICE MR:0,N:0"});
    EXPECT_EQ(staying->records, (std::vector<std::string>{"NEW_DEVICE MR:0,N:0", "NEW_DEVICE MR:0,N:1"}));
}

// The last subscriber leaving from inside its event stops the poller on the
// poller's own thread: the poller must not wait for itself, and the source
// must stay usable and destructible afterwards.
class PollerLeftFromInside : public Poller {
protected:
    // Ends with the leaver, the only subscriber, having unsubscribed inside its first event.
    void SetUp() override {
        Poller::SetUp();
        // On the heap: a source whose poller hangs is abandoned, not destroyed.
        source = new EventSourceVelkModTreeDelta();
        leaver = new Leaver();
        leaving = Common::shared_ptr<Core::EventSubscriber>(leaver);
        leaver->source = source;
        leaver->watched = root;
        leaver->self = &leaving;
        auto interval = Interval("1000");
        source->Subscribe(interval, root, leaving, flag);
        devices().store(1);
        leaver->WaitFor(1);
    }

    // Runs work on a thread of its own and waits for it in virtual time; a
    // hung thread is abandoned and answers false.
    static bool Finishes(std::function<void()> work) {
        struct Body : Common::Synchronization::Threadable {
            void Run() override {
                work();
                done = true;
            }
            std::function<void()> work;
            std::atomic<bool> done{false};
        };
        // Kept on the heap so a hung thread can still use it after Finishes returns; it is deleted
        // only after a clean join.
        auto* body = new Body();
        body->work = std::move(work);
        Common::Synchronization::Thread thread(body);
        // At most 600 sleeps of 100 ms, that is 60 seconds of virtual time.
        for (int waited = 0; !body->done && waited < 600; ++waited) Sleep(100);
        if (!body->done) return false;
        thread.Join();
        delete body;
        return true;
    }

    EventSourceVelkModTreeDelta* source = nullptr;
    Leaver* leaver = nullptr;
    Common::shared_ptr<Core::EventSubscriber> leaving;
};

// A new subscriber must get a poller of its own, whose first pass reports N:0 as new. This root is
// not the library root, so AcceptsDevice answers false, as in the registration test.
TEST_F(PollerLeftFromInside, SubscribingAgainGetsAPollerOfItsOwn) {
    Common::shared_ptr<Recorder> staying(new Recorder());
    bool accepts = true;
    ASSERT_TRUE(Finishes([&] {
        auto interval = Interval("1000");
        source->Subscribe(interval, root, staying, flag);
        staying->WaitFor(1);
        source->Unsubscribe(root, staying);
        accepts = source->AcceptsDevice(root);
    })) << "subscribing after the last subscriber left from inside its event hangs";
    EXPECT_FALSE(accepts);
    EXPECT_EQ(staying->records, std::vector<std::string>{"NEW_DEVICE MR:0,N:0"});
    EXPECT_EQ(leaver->records, std::vector<std::string>{"NEW_DEVICE MR:0,N:0"}) << "the stopped poller made no further pass";
    delete source;
}

TEST_F(PollerLeftFromInside, DestroyingTheSourceJoinsTheStoppedPoller) {
    ASSERT_TRUE(Finishes([&] { delete source; })) << "destroying the source hangs";
}

// An empty device or an empty subscriber makes Subscribe do nothing, so the interval stays unset.
// Unsubscribing with an empty device is accepted.
TEST_F(Poller, ASubscriptionWithoutDeviceOrSubscriberIsIgnored) {
    EventSourceVelkModTreeDelta source;
    Common::shared_ptr<Recorder> recorder(new Recorder());
    auto interval = Interval("1000");
    source.Subscribe(interval, DevicePtr(), recorder, flag);
    source.Subscribe(interval, root, Common::shared_ptr<Recorder>(), flag);
    EXPECT_EQ(source.GetPollInterval(), EventSourceVelkModTreeDelta::kIntervalUnset);
    source.Unsubscribe(DevicePtr(), recorder);
}

TEST_F(Poller, AWatchedDeviceRemovedFromItsTreeEndsItsPoller) {
    // The root is re-enumerated first so that N:0 exists in the real tree and can be watched.
    devices().store(1);
    Core::Device::ReenumeratePredicate everything;
    root->ReenumerateAndNotify(everything);
    DevicePtr watched = *root->BeginChildren();
    Node::Registry().clear();
    Node::Registry().push_back(MakeOperation("OPERATION_TEST_READ", Core::DeviceOperation::KIND_READ, 7,
                                             [](Core::Device& device, TestOperation&) {
                                                 // Stamps the current time on every read, so passes
                                                 // made a second apart leave different attributes.
                                                 device.AddAttribute(Attribute("PASS", std::to_string(plat::now_time_t())));
                                                 return Core::OperationReturn();
                                             }));
    EventSourceVelkModTreeDelta source;
    Common::shared_ptr<Recorder> recorder(new Recorder());
    auto interval = Interval("1000");
    source.Subscribe(interval, watched, recorder, flag);
    recorder->WaitFor(1);

    root->RemoveDevice(watched);
    const int seen = recorder->count.load();
    // 10000 ms at a 1000 ms interval would allow about ten more passes if the poller kept going.
    Sleep(10000);
    EXPECT_LE(recorder->count.load(), seen + 1) << "at most the pass under way when it was removed";
    source.Unsubscribe(watched, recorder);
    Node::Registry().clear();
}

// The killed owner's lock fails; the pollers of other sources do not wait
// for it ever after.
TEST_F(Poller, ASourceOwnedByAKilledThreadIsDestroyedWithoutTheLock) {
    // The source's owner is killed while holding it. Afterwards a new source with a back-to-back
    // poller must still deliver its event.
    EXPECT_TRUE(velktest::killedOwnerLeavesScope([] { return std::make_shared<EventSourceVelkModTreeDelta>(); }));
    EventSourceVelkModTreeDelta source;
    Common::shared_ptr<Recorder> recorder(new Recorder());
    Common::map<std::string, Core::AttributeValue> none;
    source.Subscribe(none, root, recorder, flag);
    devices().store(1);
    recorder->WaitFor(1, true);
    source.Unsubscribe(root, recorder);
}

TEST_F(Poller, SourceIsRegisteredByNameAndAcceptsOnlyTheLibraryRoot) {
    // Initialisation registers the source under its name, so CreateEventSource can build one.
    Core::InitializeLibrary(false, false);
    Core::EventSource* created = Core::CreateEventSource(EVENT_SOURCE_VELKMOD_TREE_DELTA);
    ASSERT_NE(created, nullptr);
    auto* source = dynamic_cast<EventSourceVelkModTreeDelta*>(created);
    ASSERT_NE(source, nullptr);
    DevicePtr libraryRoot = (new Schema::ModRoot())->GetSharedThis();
    EXPECT_TRUE(source->AcceptsDevice(libraryRoot));
    // The fixture's root has the mod-root type value but is not the library's ModRoot, and it is
    // refused.
    EXPECT_FALSE(source->AcceptsDevice(root));
    delete created;

    // A name already registered keeps its first creator.
    Core::RegisterEventSource(EVENT_SOURCE_VELKMOD_TREE_DELTA,
                              Common::shared_ptr<EventSourceCreatorBase>(new EventSourceCreator<EventSourceVelkModTreeDelta>()));
    // An unregistered name yields a null pointer.
    EXPECT_EQ(Core::CreateEventSource("EVENT_SOURCE_UNKNOWN"), nullptr);
}

}  // namespace
