// Device finders up and down the tree, with stale devices skipped.

#include <gtest/gtest.h>

#include <atomic>

#include "device_test_support.h"
#include "velk/core/DeviceFinder.h"
#include "velk/core/Thread.h"

namespace {

using namespace velktest;

// Each tag gives its test device a type attribute and an id prefix. As the expected lists show, an
// id joins prefix and key with a colon, and a child's id is its parent's id, a comma, then its
// own, as in "R:0,N:a,N:a1".
struct FindRootTag { static constexpr const char* kType = "TEST_FIND_ROOT"; static constexpr const char* kPrefix = "R"; };
struct FindNodeTag { static constexpr const char* kType = "TEST_FIND_NODE"; static constexpr const char* kPrefix = "N"; };
// These tags use the library's array-controller type values, so FindEnclosingArrayController
// recognises the test devices.
struct ControllerTag { static constexpr const char* kType = ATTR_VALUE_TYPE_ARRAY_CONTROLLER; static constexpr const char* kPrefix = "AC"; };
struct FailedTag { static constexpr const char* kType = ATTR_VALUE_TYPE_FAILED_ARRAY_CONTROLLER; static constexpr const char* kPrefix = "FAC"; };
using Root = TestRoot<FindRootTag>;
using Node = TestDevice<FindNodeTag>;

// root
// +- a (COLOR=red)
// |  +- a1 (COLOR=red)
// |  +- a2
// +- b (COLOR=red)
class Finders : public ::testing::Test {
protected:
    // Builds the five-device tree afresh for each test, so attributes one test adds never reach
    // another.
    void SetUp() override {
        root = Root::Create("0");
        a = Add(root, "a", "red");
        a1 = Add(a, "a1", "red");
        a2 = Add(a, "a2", "");
        b = Add(root, "b", "red");
    }
    static DevicePtr Add(const DevicePtr& parent, const std::string& key, const std::string& color) {
        DevicePtr node(new Node(key));
        // An empty colour adds no COLOR attribute at all, which keeps a2 out of every red match.
        if (!color.empty()) node->AddAttribute(Attribute("COLOR", color));
        parent->AddDevice(node);
        return node;
    }
    // Reduces a result list to unique ids, so a whole list, order included, compares in one
    // assertion.
    static std::vector<std::string> Ids(Core::DeviceFinder::DeviceList& devices) {
        std::vector<std::string> ids;
        for (auto it = devices.begin(); it != devices.end(); ++it) ids.push_back((*it)->GetUniqueId());
        return ids;
    }
    DevicePtr root, a, a1, a2, b;
};

// With no criteria every present device matches. Direction 2 visits the start and then its subtree
// in pre-order, so Find returns the root itself. Another direction, 7 here, checks only the start.
TEST_F(Finders, WithoutCriteriaEveryPresentDeviceMatchesInPreOrder) {
    Core::DeviceFinder finder(root);
    EXPECT_EQ(finder.Find(2).get(), root.get());
    Core::DeviceFinder::DeviceList all;
    finder.FindAll(all, 2);
    EXPECT_EQ(Ids(all), (std::vector<std::string>{"R:0", "R:0,N:a", "R:0,N:a,N:a1", "R:0,N:a,N:a2", "R:0,N:b"}));
    EXPECT_EQ(Core::DeviceFinder(a).Find(7).get(), a.get()) << "another direction tests the start alone";
}

// A second criterion with the same name replaces the first, so after blue then red the finder
// looks for red alone. FindAll appends to the list, which is why the uncoloured root, pushed
// beforehand, appears in front.
TEST_F(Finders, CriteriaAreComparedAsTextAndReplacedByName) {
    Core::DeviceFinder finder(root);
    finder.AddAttribute(Attribute("COLOR", "blue"));
    EXPECT_FALSE(finder.Find(2));
    finder.AddAttribute(Attribute("COLOR", "red"));
    EXPECT_EQ(finder.Find(2).get(), a.get());
    Core::DeviceFinder::DeviceList found;
    found.push_back(root);
    finder.FindAll(found, 2);
    EXPECT_EQ(Ids(found), (std::vector<std::string>{"R:0", "R:0,N:a", "R:0,N:a,N:a1", "R:0,N:b"}));

    a->AddAttribute(Attribute("COUNT", "6"));  // earlier in the walk, another number
    a2->AddAttribute(Attribute("COUNT", "5"));
    Core::DeviceFinder byNumber(root);
    // The criterion is the number 5 while the devices hold text. Matching compares text, so "5" on
    // a2 matches and "6" on a, which is earlier in the walk, does not.
    byNumber.AddAttribute(Attribute("COUNT", Core::AttributeValue(5u)));
    EXPECT_EQ(byNumber.Find(2).get(), a2.get());
}

// Direction 1 follows parent links from the start and lists matches nearest first. b is red but
// not on that path, so it is not listed.
TEST_F(Finders, UpwardSearchListsTheStartFirstAndTheRootLast) {
    root->AddAttribute(Attribute("COLOR", "red"));
    Core::DeviceFinder finder(a1);
    finder.AddAttribute(Attribute("COLOR", "red"));
    Core::DeviceFinder::DeviceList found;
    finder.FindAll(found, 1);
    EXPECT_EQ(Ids(found), (std::vector<std::string>{"R:0,N:a,N:a1", "R:0,N:a", "R:0"}));
}

TEST_F(Finders, StaleDevicesHideTheirSubtreeExceptFromTheDeletedFinder) {
    // Between marking the children stale and removing them, a re-enumeration
    // runs the device's discover operations: look at the tree from there.
    std::vector<std::string> present, deleted;
    // Starts true, so the assertion fails if the discover operation never ran.
    bool staleStartFound = true;
    Root::Registry().clear();
    Root::Registry().push_back(MakeOperation(
        "OPERATION_TEST_LOOK", Core::DeviceOperation::KIND_DISCOVER, 7, [&](Core::Device&, TestOperation&) {
            Core::DeviceFinder::DeviceList all, stale;
            Core::DeviceFinder(root).FindAll(all, 2);
            present = Ids(all);
            Core::DeletedDeviceFinder deletedFinder(a);
            deletedFinder.AddAttribute(Attribute("COLOR", "red"));
            deletedFinder.FindAll(stale, 2);
            deleted = Ids(stale);
            staleStartFound = static_cast<bool>(deletedFinder.Find(2));
            Core::DeviceFinder::DeviceList none;
            Core::DeviceFinder(a).FindAll(none, 2);
            EXPECT_EQ(none.size(), 0u);
            return Core::OperationReturn();
        }));
    Core::Device::ReenumeratePredicate everything;
    root->ReenumerateAndNotify(everything);
    Root::Registry().clear();

    EXPECT_EQ(present, std::vector<std::string>{"R:0"});
    EXPECT_EQ(deleted, (std::vector<std::string>{"R:0,N:a", "R:0,N:a,N:a1"}));
    EXPECT_FALSE(staleStartFound) << "Find skips stale devices for every finder";
    // The discover operation published no children, so after re-enumeration a is gone and reports
    // itself absent.
    EXPECT_FALSE(a->IsPresent());
}

// Puts a working controller inside a failed one. The start itself counts, a device below the
// working controller resolves to it rather than to the failed one higher up, and a device directly
// under the failed one resolves to the failed one. a1, with neither above it, yields an empty
// pointer.
TEST_F(Finders, EnclosingArrayControllerPrefersTheWorkingOne) {
    DevicePtr failed(new TestDevice<FailedTag>("f"));
    root->AddDevice(failed);
    DevicePtr underFailed = Add(failed, "d", "");
    DevicePtr controller(new TestDevice<ControllerTag>("c"));
    failed->AddDevice(controller);
    DevicePtr underController = Add(controller, "d", "");

    EXPECT_EQ(Core::FindEnclosingArrayController(controller).get(), controller.get());
    EXPECT_EQ(Core::FindEnclosingArrayController(underController).get(), controller.get());
    EXPECT_EQ(Core::FindEnclosingArrayController(underFailed).get(), failed.get());
    EXPECT_FALSE(Core::FindEnclosingArrayController(a1));
}

// Finders match attributes without the tree lock, and every match looks names
// up in the devices' attribute maps: two threads searching one tree with
// different criteria must each find their own devices.
TEST_F(Finders, TwoThreadsMatchAttributesOnOneTreeAtOnce) {
    a2->AddAttribute(Attribute("SHAPE", "round"));
    b->AddAttribute(Attribute("SHAPE", "round"));
    // Each searcher repeats a fresh search 2000 times and counts results that differ from its
    // expected ids, instead of asserting off the main thread.
    class Searcher : public Common::Synchronization::Threadable {
    public:
        Searcher(DevicePtr start, const std::string& name, const std::string& value, int direction,
                 std::vector<std::string> expected)
            : start_(start), name_(name), value_(value), direction_(direction), expected_(std::move(expected)) {}
        void Run() override {
            for (int pass = 0; pass < 2000; ++pass) {
                Core::DeviceFinder finder(start_);
                finder.AddAttribute(Attribute(name_, value_));
                Core::DeviceFinder::DeviceList found;
                finder.FindAll(found, direction_);
                if (Ids(found) != expected_) ++mismatches;
            }
        }
        std::atomic<int> mismatches{0};

    private:
        DevicePtr start_;
        std::string name_, value_;
        int direction_;
        std::vector<std::string> expected_;
    };
    Searcher red(root, "COLOR", "red", 2, {"R:0,N:a", "R:0,N:a,N:a1", "R:0,N:b"});
    Searcher round(root, "SHAPE", "round", 2, {"R:0,N:a,N:a2", "R:0,N:b"});
    // Searches upward by type: the root has another type, so only a1 and a match.
    Searcher upward(a1, ATTR_NAME_TYPE, FindNodeTag::kType, 1, {"R:0,N:a,N:a1", "R:0,N:a"});
    {
        // Two searchers run on threads while the main thread runs the upward one, so three
        // searches overlap.
        Common::Synchronization::Thread first(&red), second(&round);
        upward.Run();
        first.Join();
        second.Join();
    }
    EXPECT_EQ(red.mismatches, 0);
    EXPECT_EQ(round.mismatches, 0);
    EXPECT_EQ(upward.mismatches, 0);
}

}  // namespace
