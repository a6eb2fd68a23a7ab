// Re-enumeration over a small controller/drive tree whose discover
// operations publish what a simulated inventory holds.

#include <gtest/gtest.h>

#include <atomic>
#include <map>

#include "device_test_support.h"
#include "velk/core/DeviceEventPublisher.h"
#include "velk/core/DeviceFinder.h"
#include "velk/core/Thread.h"
#include "platform/clock.h"
#include "platform/testing.h"

#include <algorithm>

namespace {

using namespace velktest;
using Kind = Core::DeviceOperation::EnKind;

// Each tag gives TestRoot or TestDevice a type name and the prefix used in unique ids. The root
// created with key "0" becomes "R:0", and a controller keyed "c1" under it becomes "R:0,C:c1", so
// a child's id is its parent's id, a comma, then prefix:key.
struct RootTag { static constexpr const char* kType = "TEST_RE_ROOT"; static constexpr const char* kPrefix = "R"; };
struct ControllerTag { static constexpr const char* kType = "TEST_RE_CONTROLLER"; static constexpr const char* kPrefix = "C"; };
struct DriveTag { static constexpr const char* kType = "TEST_RE_DRIVE"; static constexpr const char* kPrefix = "D"; };
struct PartTag { static constexpr const char* kType = "TEST_RE_PART"; static constexpr const char* kPrefix = "P"; };
using Root = TestRoot<RootTag>;
using Controller = TestDevice<ControllerTag>;
using Drive = TestDevice<DriveTag>;
using Part = TestDevice<PartTag>;

// Children each device's discovery finds, by the device's unique id.
std::map<std::string, std::vector<std::string>>& Inventory() {
    // A function-local static, so every Discover body reads the same map. SetUp reassigns the
    // whole map before each test, and a test may edit it between passes to change what the next
    // pass finds.
    static std::map<std::string, std::vector<std::string>> inventory;
    return inventory;
}

// Child picks the device class that is published, so one body serves the root (publishing
// controllers), controllers (drives) and drives (parts).
template <class Child>
TestOperation::Body Discover() {
    return [](Core::Device& device, TestOperation& self) {
        // operator[] inserts an empty entry for an id the inventory does not list, so such a
        // device discovers nothing. For example d2 and p1 have no children. Each key becomes one
        // new Child published under the device being discovered.
        for (const std::string& key : Inventory()[device.GetAttributeText(ATTR_NAME_UNIQUE_ID)]) {
            self.PublishDevice(device, DevicePtr(new Child(key)));
        }
        return Core::OperationReturn();
    };
}

// Builds a three-level tree, root R:0 -> controller c1 -> drives d1 and d2 -> part p1 under d1,
// where each type has its own operation registry.
class Reenumeration : public ::testing::Test {
protected:
    void SetUp() override {
        // Keys are the unique ids that Discover looks up, so this gives root one controller, c1
        // two drives, and d1 one part.
        Inventory() = {{"R:0", {"c1"}}, {"R:0,C:c1", {"d1", "d2"}}, {"R:0,C:c1,D:d1", {"p1"}}};
        // The journal and the four registries are cleared, so each test sees only the operations
        // registered below and only the runs it triggers.
        TestOperation::Journal().clear();
        Root::Registry().clear();
        Controller::Registry().clear();
        Drive::Registry().clear();
        Part::Registry().clear();
        Root::Registry().push_back(MakeOperation("OPERATION_DISCOVER_C", Kind::KIND_DISCOVER, 7, Discover<Controller>()));
        // Records the source-device parameter of the context this operation runs under on every
        // run. Tests compare these entries to see which device a pass was started from.
        readController = MakeOperation("OPERATION_READ_C", Kind::KIND_READ, 15, [this](Core::Device&, TestOperation& self) {
            sources.push_back(self.GetReenumerateContext()->GetParameter(ATTR_NAME_REENUMERATE_SOURCE_DEVICE_ID));
            return Core::OperationReturn();
        });
        // Kept in members so tests can set a refusal on them or inspect their context after a
        // pass.
        association = MakeOperation("OPERATION_ASSOC_C", Kind::KIND_ASSOCIATION, 7);
        write = MakeOperation("OPERATION_WRITE_C", Kind::KIND_WRITE, 7);
        // Push order is the controller's operation order, and Names(*controller) later lists the
        // operations in this order.
        Controller::Registry().push_back(readController);
        Controller::Registry().push_back(MakeOperation("OPERATION_DISCOVER_D", Kind::KIND_DISCOVER, 7, Discover<Drive>()));
        Controller::Registry().push_back(association);
        // Run mask 0. The journals below never show this operation, although it stays in the
        // controller's list.
        Controller::Registry().push_back(MakeOperation("OPERATION_READ_BY_NAME", Kind::KIND_READ, 0));
        Controller::Registry().push_back(write);
        Drive::Registry().push_back(MakeOperation("OPERATION_READ_D", Kind::KIND_READ, 7));
        Drive::Registry().push_back(MakeOperation("OPERATION_DISCOVER_P", Kind::KIND_DISCOVER, 7, Discover<Part>()));
        // Creates the root with key "0", giving the unique id "R:0" that the inventory keys start
        // from.
        root = Root::Create("0");
    }
    void TearDown() override {
        root = DevicePtr();
        Root::Registry().clear();
        Controller::Registry().clear();
        Drive::Registry().clear();
        Part::Registry().clear();
    }

    // Searches the tree from the root for the one device whose unique-id attribute matches. An
    // empty pointer comes back when nothing matches, and tests use that to check removal.
    DevicePtr Find(const std::string& uniqueId) {
        Core::DeviceFinder finder(root);
        finder.AddAttribute(Attribute(ATTR_NAME_UNIQUE_ID, uniqueId));
        return finder.Find(2);
    }

    // Returns the ATTR_NAME_OPERATION_NAME of each result in result order, so tests can check both
    // the count and the position of entries.
    static std::vector<std::string> OperationNames(const Core::Device::ResultList& results) {
        std::vector<std::string> names;
        for (auto it = results.begin(); it != results.end(); ++it) {
            // The const_cast lets GetAttributeText be called on the list's const elements.
            names.push_back(const_cast<Core::OperationReturn&>(*it).GetAttributeText(ATTR_NAME_OPERATION_NAME));
        }
        return names;
    }

    DevicePtr root;
    Common::shared_ptr<TestOperation> readController, association, write;
    std::vector<std::string> sources;
    // Default-constructed predicate used for the full passes. The tests compare its behaviour with
    // overriding predicates such as Deferred and SlowStart.
    Core::Device::ReenumeratePredicate everything;
};

TEST_F(Reenumeration, PassesRunInTheirOrderWithTheirMasks) {
    Core::Device::ResultList results = root->ReenumerateAndNotify(everything);
    const std::string c1 = "R:0,C:c1";
    // The passes run depth-first. The order is root discovery, then READ_C and discovery on c1,
    // then a read and a discovery on each drive in inventory order (parts have no operations, so
    // p1 adds no entry), then the association, and last READ_C again, tagged "#2" as its second
    // run. WRITE_C and the mask-0 READ_BY_NAME never run.
    EXPECT_EQ(TestOperation::Journal(),
              (std::vector<std::string>{"OPERATION_DISCOVER_C@R:0",
                                        "OPERATION_READ_C@" + c1, "OPERATION_DISCOVER_D@" + c1,
                                        "OPERATION_READ_D@" + c1 + ",D:d1", "OPERATION_DISCOVER_P@" + c1 + ",D:d1",
                                        "OPERATION_READ_D@" + c1 + ",D:d2", "OPERATION_DISCOVER_P@" + c1 + ",D:d2",
                                        "OPERATION_ASSOC_C@" + c1,
                                        "OPERATION_READ_C@" + c1 + "#2"}));
    std::vector<std::string> names = OperationNames(results);
    // 10 = the nine journaled runs plus one trailing OPERATION_DEVICE_INTERFACE result, which
    // leaves the second READ_C at index 8.
    ASSERT_EQ(names.size(), 10u);
    EXPECT_EQ(names.back(), "OPERATION_DEVICE_INTERFACE");
    EXPECT_EQ(names[8], "OPERATION_READ_C");
    EXPECT_TRUE(results.begin()->IsSuccess());

    DevicePtr controller = Find(c1);
    ASSERT_TRUE(controller);
    // After the pass the association is not in the controller's list, and WRITE_C is.
    EXPECT_EQ(Names(*controller), (std::vector<std::string>{"OPERATION_READ_C", "OPERATION_DISCOVER_D",
                                                            "OPERATION_READ_BY_NAME", "OPERATION_WRITE_C"}));
    // Both READ_C runs saw "R:0", because the pass was started from the root. Compare the Refresh
    // test, where the source is the controller's own id.
    EXPECT_EQ(sources, (std::vector<std::string>{"R:0", "R:0"}));
    // After the pass READ_C holds a context that shares ownership with the default re-enumerate
    // context, while the association holds none.
    EXPECT_TRUE(readController->GetReenumerateContext().SharesCountWith(Core::GetDefaultReenumerateContext()));
    EXPECT_TRUE(association->GetReenumerateContext().get() == nullptr);
    // Discovery reached the third level, so the part exists under d1.
    EXPECT_TRUE(Find(c1 + ",D:d1,P:p1"));
}

TEST_F(Reenumeration, EveryReenumerationIsAnnouncedToTheDeviceEventPublisher) {
    struct Counter : Core::DeviceEventSubscriber {
        void DeviceEvent(DevicePtr device) override {
            // The publisher keeps this subscriber for the life of the process, so the test clears
            // active at the end to stop later tests' events from being recorded.
            if (active) ids.push_back(device->GetUniqueId());
        }
        std::atomic<bool> active{true};
        std::vector<std::string> ids;
    };
    Counter* counter = new Counter();
    // The publisher's shared_ptr owns the counter. The raw pointer is kept only to read ids and
    // clear active.
    Core::GetDeviceEventPublisher()->AddSubscriber(Common::shared_ptr<Core::DeviceEventSubscriber>(counter));
    root->ReenumerateAndNotify(everything);
    Find("R:0,C:c1")->Refresh();
    // One event for each announced call on the device it was started from. The root pass gives
    // "R:0" and the controller's Refresh gives "R:0,C:c1", and there are no events for d1, d2 or
    // p1.
    EXPECT_EQ(counter->ids, (std::vector<std::string>{"R:0", "R:0,C:c1"}));
    counter->active = false;  // the publisher keeps its subscribers for the process
}

TEST_F(Reenumeration, DevicesNoLongerFoundAreRemovedWithTheirSubtree) {
    root->ReenumerateAndNotify(everything);
    DevicePtr controller = Find("R:0,C:c1");
    DevicePtr d1 = Find("R:0,C:c1,D:d1");
    DevicePtr p1 = Find("R:0,C:c1,D:d1,P:p1");
    DevicePtr d2 = Find("R:0,C:c1,D:d2");
    ASSERT_TRUE(d1 && p1 && d2);

    // d1 drops out, d3 appears, and d2 stays, so the next pass must remove one subtree (d1 with
    // p1) and add one device.
    Inventory()["R:0,C:c1"] = {"d3", "d2"};
    root->ReenumerateAndNotify(everything);
    // d2 comes before d3 even though the inventory lists d3 first.
    EXPECT_EQ(ChildKeys(*controller), (std::vector<std::string>{"R:0,C:c1,D:d2", "R:0,C:c1,D:d3"}));
    EXPECT_EQ(Find("R:0,C:c1,D:d2").get(), d2.get()) << "a rediscovered device stays the same object";
    // p1 is checked as well as d1, which shows that removal covers the whole subtree. A removed
    // device reports not present, has no parent, and refuses operations with the DEVICE_DELETED
    // status.
    for (const DevicePtr& gone : {d1, p1}) {
        EXPECT_FALSE(gone->IsPresent());
        EXPECT_FALSE(gone->HasParent());
        EXPECT_EQ(gone->PerformOperation(write).GetAttributeText(ATTR_NAME_STATUS), ATTR_VALUE_STATUS_DEVICE_DELETED);
    }
}

TEST_F(Reenumeration, DeviceWhoseDiscoveryIsRefusedLosesItsChildren) {
    root->ReenumerateAndNotify(everything);
    DevicePtr controller = Find("R:0,C:c1");
    DevicePtr d1 = Find("R:0,C:c1,D:d1");
    ASSERT_TRUE(d1);
    for (auto it = Controller::Registry().begin(); it != Controller::Registry().end(); ++it) {
        if ((*it)->GetName() == "OPERATION_DISCOVER_D") {
            // Sets the refusal on the registry's own object, which is the operation the controller
            // runs in the next pass.
            static_cast<TestOperation&>(**it).refusal = "ATTR_VALUE_UNAVAILABLE_REASON_NOT_APPLICABLE";
        }
    }
    root->ReenumerateAndNotify(everything);
    // With its discovery refused, the controller keeps none of the drives found earlier, and d1 is
    // marked not present.
    EXPECT_TRUE(ChildKeys(*controller).empty());
    EXPECT_FALSE(d1->IsPresent());
    // The refused operation moves from the operation list into the unavailable records.
    EXPECT_TRUE(controller->HasUnavailableOperation("OPERATION_DISCOVER_D"));
    EXPECT_FALSE(controller->HasOperation("OPERATION_DISCOVER_D"));
}

TEST_F(Reenumeration, RefreshRunsReadsOnlyOnTheDevice) {
    root->ReenumerateAndNotify(everything);
    DevicePtr controller = Find("R:0,C:c1");
    // Emptying c1's inventory would remove both drives if Refresh ran discovery. The count of 2
    // below shows that it does not.
    Inventory()["R:0,C:c1"] = {};
    TestOperation::Journal().clear();
    Core::Device::ResultList results = controller->Refresh();
    // Only the controller's own non-discover runs appear. They come in the same order as in a full
    // pass, with READ_C again at the end.
    EXPECT_EQ(TestOperation::Journal(),
              (std::vector<std::string>{"OPERATION_READ_C@R:0,C:c1", "OPERATION_ASSOC_C@R:0,C:c1",
                                        "OPERATION_READ_C@R:0,C:c1#2"}));
    EXPECT_EQ(ChildKeys(*controller).size(), 2u);
    // 4 = three runs plus the interface result.
    EXPECT_EQ(results.size(), 4u);
    // Refresh was started on the controller, so READ_C records the controller's id as its source
    // instead of "R:0".
    EXPECT_EQ(sources.back(), "R:0,C:c1");
    EXPECT_EQ(Names(*controller), (std::vector<std::string>{"OPERATION_READ_C", "OPERATION_DISCOVER_D",
                                                            "OPERATION_READ_BY_NAME", "OPERATION_WRITE_C"}));
}

TEST_F(Reenumeration, ResetDropsChildrenAndRunsNothing) {
    root->ReenumerateAndNotify(everything);
    DevicePtr controller = Find("R:0,C:c1");
    DevicePtr d1 = Find("R:0,C:c1,D:d1");
    TestOperation::Journal().clear();
    // Reset runs no operation and drops every child, which marks d1 not present.
    Core::Device::ResultList results = controller->Reset();
    EXPECT_TRUE(TestOperation::Journal().empty());
    EXPECT_TRUE(ChildKeys(*controller).empty());
    EXPECT_FALSE(d1->IsPresent());
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(OperationNames(results).front(), "OPERATION_DEVICE_INTERFACE");
    // Unlike after a full pass, WRITE_C is missing from the list after Reset.
    EXPECT_EQ(Names(*controller),
              (std::vector<std::string>{"OPERATION_READ_C", "OPERATION_DISCOVER_D", "OPERATION_READ_BY_NAME"}));
}

TEST_F(Reenumeration, PendingWritesAreRegisteredAtFirstUse) {
    struct Deferred : Core::Device::ReenumeratePredicate {
        // This predicate differs from `everything` only by returning true here.
        bool RegisterWrites() override { return true; }
    } deferred;
    root->ReenumerateAndNotify(deferred);
    DevicePtr controller = Find("R:0,C:c1");
    // HasOperation is called before Names, and WRITE_C is found, at the end of the list.
    EXPECT_TRUE(controller->HasOperation("OPERATION_WRITE_C"));
    EXPECT_EQ(Names(*controller).back(), "OPERATION_WRITE_C");

    // Rebuilding the lists leaves the same four operations in registration order, matching a full
    // pass with the default predicate.
    controller->RebuildOperationLists();
    EXPECT_EQ(Names(*controller), (std::vector<std::string>{"OPERATION_READ_C", "OPERATION_DISCOVER_D",
                                                            "OPERATION_READ_BY_NAME", "OPERATION_WRITE_C"}));
}

TEST_F(Reenumeration, RefusedOperationsLeaveARecordWithTheirReason) {
    // The capture is cleared after the refusals are set, so the searches below see only lines
    // written during this pass.
    MemoryStream& log = DebugLogCapture();
    write->refusal = "ATTR_VALUE_UNAVAILABLE_REASON_NOT_APPLICABLE";
    readController->refusal = "ATTR_VALUE_UNAVAILABLE_REASON_UNKNOWN";
    log.text.clear();
    root->ReenumerateAndNotify(everything);
    DevicePtr controller = Find("R:0,C:c1");
    // Both refused operations, the read and the write, are gone from the list.
    EXPECT_EQ(Names(*controller), (std::vector<std::string>{"OPERATION_DISCOVER_D", "OPERATION_READ_BY_NAME"}));
    for (const auto& [name, reason] : {std::pair<std::string, std::string>{"OPERATION_WRITE_C", write->refusal},
                                       {"OPERATION_READ_C", readController->refusal}}) {
        // Each refused operation leaves a record that carries both its name and the exact reason
        // set above.
        Common::shared_ptr<Core::AttributeSource> record = controller->GetUnavailableOperation(name);
        ASSERT_TRUE(record) << name;
        EXPECT_EQ(record->GetAttributeText(ATTR_NAME_UNAVAILABLE_REASON), reason);
        EXPECT_EQ(record->GetAttributeText(ATTR_NAME_OPERATION_NAME), name);
    }
    // The filter line for WRITE_C must appear before its refusal line, which shows the refusal
    // comes from applying the filter.
    const std::size_t applying = log.text.find("] Applying operation filter OPERATION_WRITE_C for device R:0,C:c1\n");
    const std::size_t refused = log.text.find("] Operation OPERATION_WRITE_C NOT allowed for device R:0,C:c1\n");
    ASSERT_NE(applying, std::string::npos);
    ASSERT_NE(refused, std::string::npos);
    EXPECT_LT(applying, refused);
    // The refused READ_C never ran, neither in its first nor in its second run.
    EXPECT_EQ(std::count(TestOperation::Journal().begin(), TestOperation::Journal().end(), "OPERATION_READ_C@R:0,C:c1"),
              0);
}

// Starts a full, guarded re-enumeration of a tree half a second (virtual
// time) after it is started.
struct Rediscovery : Common::Synchronization::Threadable {
    void Run() override {
        // With the clock's virtual time active, this sleep puts the start of the thread's pass at
        // 500 ms.
        Sleep(500);
        Core::Device::ReenumeratePredicate all;
        // Only the number of results is kept. Tests compare it with the 10 of a full pass on the
        // fixture tree.
        results = tree->ReenumerateAndNotify(all).size();
    }
    DevicePtr tree;
    std::size_t results = 0;
};

TEST_F(Reenumeration, OperationThatReenumeratesRunsBesideAConcurrentReenumeration) {
    // Sleeps advance virtual time, so the two threads' steps happen in a fixed order: the thread
    // starts its pass at 500 ms while the operation below is still sleeping until 1000 ms.
    plat::test::VirtualClockScope virtualTime;
    root->ReenumerateAndNotify(everything);
    DevicePtr controller = Find("R:0,C:c1");
    // Holds the device while another thread starts a re-enumeration of the
    // same tree, then re-enumerates its device itself.
    auto reenumerating = MakeOperation("OPERATION_TEST_REENUMERATE", Kind::KIND_WRITE, 7,
                                       [](Core::Device& device, TestOperation&) {
                                           Sleep(1000);
                                           Core::RefreshPredicate refresh;
                                           // Runs a refresh pass of the same device from inside an
                                           // operation that is itself running on that device.
                                           device.ReenumerateAndNotify(refresh);
                                           return Core::OperationReturn();
                                       });
    Rediscovery rediscovery;
    rediscovery.tree = root;
    Common::Synchronization::Thread thread(&rediscovery);
    EXPECT_TRUE(controller->PerformOperation(reenumerating).IsSuccess());
    thread.Join();
    // The concurrent pass still returns the full-pass count of 10.
    EXPECT_EQ(rediscovery.results, 10u);
}

TEST_F(Reenumeration, DirectReenumerationTakesTheReenumerationLockFirst) {
    plat::test::VirtualClockScope virtualTime;
    // The predicate holds the tree while another thread starts a guarded
    // re-enumeration of the same tree; the direct pass then runs operations.
    struct SlowStart : Core::Device::ReenumeratePredicate {
        bool AllowDiscover(DevicePtr, const std::string&) override {
            // Only the first discovery check sleeps. The flag lets every later call return at
            // once, so the thread's pass at 500 ms starts while this pass is inside its first
            // check.
            if (!slept) Sleep(1000);
            slept = true;
            return true;
        }
        bool slept = false;
    } slowStart;
    Rediscovery rediscovery;
    rediscovery.tree = root;
    Common::Synchronization::Thread thread(&rediscovery);
    // Reenumerate, which does not notify, returns the same 10 results as ReenumerateAndNotify.
    // Both passes complete with that count.
    EXPECT_EQ(root->Reenumerate(slowStart).size(), 10u);
    thread.Join();
    EXPECT_EQ(rediscovery.results, 10u);
}

}  // namespace
