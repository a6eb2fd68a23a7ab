/*
 * Tests FlashableFinder, which checks devices against each added filter and returns those every
 * filter passes, either by walking a tree or by testing a given set. ScriptedFilter refuses and
 * cuts by id and counts its calls. This lets tests see which devices each filter was asked about
 * and which it recorded through getPassed and getRejected. The fixture mirrors two controllers
 * with drives into a device tree. Tests cover running with no filters, two filters in sequence,
 * nodes without interface or id, filterDevices, the passes/descend pair and null inputs.
 */
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "filter_tree_fixture.h"
#include "os_common/flash/filter/FlashableFinder.h"

using selectiontest::idsOf;
using Ids = std::vector<std::string>;

namespace {

// Refuses the listed devices, asking to cut the subtree below some of them,
// and counts how often each device was tested.
class ScriptedFilter : public FilterInterface {
public:
    // Both sets are taken by value and moved into the members.
    ScriptedFilter(std::set<std::string> refused, std::set<std::string> cut = {})
        : refused(std::move(refused)), cut(std::move(cut))
    {
    }

    std::string toString() const override { return "scripted"; }
    using FilterInterface::test;
    // Only ever sets cutSubtree to true; for ids outside cut the flag is left as the caller passed
    // it.
    bool test(hal::DeviceBase* device, bool& cutSubtree) override
    {
        // Counts every call, so a device tested both for passing and for descending shows 2.
        ++tests[device->getId()];
        if (cut.count(device->getId()) != 0) {
            cutSubtree = true;
        }
        return refused.count(device->getId()) != 0;
    }

    std::set<std::string> refused;
    std::set<std::string> cut;
    std::map<std::string, int> tests;
};

// root -> C0 -> D1, D2; root -> C9 -> D9
class Finder : public selectiontest::FilterTree {
protected:
    void SetUp() override
    {
        controller("C0");
        drive("D1", "C0", api.PhysicalDriveAttrInterfaceValueSAS);
        drive("D2", "C0", api.PhysicalDriveAttrInterfaceValueSATA);
        controller("C9");
        drive("D9", "C9", api.PhysicalDriveAttrInterfaceValueSAS);
        build();
    }

    // gtest builds a new fixture per test, so each test starts with a finder that has no filters.
    FlashableFinder finder;
};

} // namespace

TEST_F(Finder, WithoutFiltersEverythingPasses)
{
    // With no filters even the interface-less root with id "" passes, and filterDevices returns
    // its input set unchanged.
    EXPECT_EQ(idsOf(finder.findFlashable(root())), (Ids{"", "C0", "C9", "D1", "D2", "D9"}));
    EXPECT_EQ(idsOf(finder.findFlashable(node("C0"))), (Ids{"C0", "D1", "D2"}));
    const hal::DeviceSet some = setOf({"D2", "C9"});
    EXPECT_EQ(finder.filterDevices(some), some);
}

TEST_F(Finder, EachFilterRecordsWhatItPassedAndRefused)
{
    // The first filter refuses C0 with its subtree, the second refuses C9 alone.
    ScriptedFilter cutting({"C0", "D2"}, {"C0"});
    ScriptedFilter single({"C9"});
    finder.addFilter(&cutting);
    finder.addFilter(&single);

    // D9 alone survives: the first filter removes C0 and, through its cut, D1 and D2; the second
    // removes C9.
    EXPECT_EQ(idsOf(finder.findFlashable(root())), (Ids{"D9"}));
    // The root has no interface: refused by every filter, yet walked below.
    EXPECT_EQ(idsOf(cutting.getRejected()), (Ids{"", "C0", "D1", "D2"}));
    EXPECT_EQ(idsOf(cutting.getPassed()), (Ids{"C9", "D9"}));
    EXPECT_EQ(idsOf(single.getRejected()), (Ids{"", "C9"}));
    EXPECT_EQ(idsOf(single.getPassed()), (Ids{"C0", "D1", "D2", "D9"}));
    // Below a cut nothing is tested; a device reached directly is tested
    // twice (whether it passes, whether to go on below it).
    EXPECT_EQ(cutting.tests, (std::map<std::string, int>{{"C0", 2}, {"C9", 2}, {"D9", 2}}));
    EXPECT_EQ(single.tests["D9"], 2);
}

TEST_F(Finder, DevicesWithoutInterfaceOrIdAreRefusedWithTheirSubtreeUntested)
{
    // addChild returns the added node, which is used here to hang Y below X.
    auto* detached = root()->addChild(new hal::FlashDeviceBase("X", nullptr));
    detached->addChild(new hal::FlashDeviceBase("Y", nullptr));
    // A disk with an interface but an empty id, which the finder refuses along with its subtree.
    node("C9")->addChild(new hal::FlashDevice::Disk("", &api));
    ScriptedFilter none({});
    finder.addFilter(&none);

    EXPECT_EQ(idsOf(finder.findFlashable(root())), (Ids{"C0", "C9", "D1", "D2", "D9"}));
    EXPECT_EQ(idsOf(none.getRejected()), (Ids{"", "X", "Y"}));
    // None of X, Y or the root ever reaches test(), yet all are recorded as rejected.
    EXPECT_EQ(none.tests.count("X") + none.tests.count("Y") + none.tests.count(""), 0u);
}

TEST_F(Finder, FilterDevicesTestsEachDeviceAlone)
{
    ScriptedFilter cutting({"C0"}, {"C0"});
    ScriptedFilter single({"D2"});
    finder.addFilter(&cutting);
    finder.addFilter(&single);

    // filterDevices ignores cuts: D1 and D2 are still tested after C0 asks to cut, and each device
    // is tested exactly once.
    EXPECT_EQ(idsOf(finder.filterDevices(setOf({"C0", "D1", "D2"}))), (Ids{"D1"}));
    EXPECT_EQ(idsOf(cutting.getRejected()), (Ids{"C0"}));
    EXPECT_EQ(idsOf(cutting.getPassed()), (Ids{"D1", "D2"}));
    EXPECT_EQ(idsOf(single.getRejected()), (Ids{"D2"}));
    EXPECT_EQ(cutting.tests, (std::map<std::string, int>{{"C0", 1}, {"D1", 1}, {"D2", 1}}));

    // A second run adds to the filters' sets.
    finder.filterDevices(setOf({"D9"}));
    // getPassed accumulates across runs rather than being reset.
    EXPECT_EQ(idsOf(cutting.getPassed()), (Ids{"D1", "D2", "D9"}));
}

TEST_F(Finder, PassesAndDescend)
{
    ScriptedFilter filter({"C0", "C9"}, {"C9"});
    hal::DeviceBase* loose = node("D1")->addChild(new hal::FlashDeviceBase("L", nullptr));
    hal::DeviceBase* unnamed = node("D1")->addChild(new hal::FlashDevice::Disk("", &api));
    struct Case {
        FilterInterface* filter;
        hal::DeviceBase* device;
        bool passes;
        bool descend;
    };
    // Null filter or null device give false for both. The root cannot pass but is descended into.
    // Loose (no interface) and unnamed (empty id) allow neither. C0 is refused but still
    // descended, while C9's cut blocks descent.
    const Case cases[] = {
        {nullptr, node("C0"), false, false}, {&filter, nullptr, false, false},
        {&filter, root(), false, true},      {&filter, loose, false, false},
        {&filter, unnamed, false, false},    {&filter, node("D1"), true, true},
        {&filter, node("C0"), false, true},  {&filter, node("C9"), false, false},
    };
    for (const Case& c : cases) {
        const std::string name = c.device != nullptr ? "'" + c.device->getId() + "'" : "null";
        EXPECT_EQ(finder.passes(c.filter, c.device), c.passes) << name;
        EXPECT_EQ(finder.descend(c.filter, c.device), c.descend) << name;
    }
}

TEST_F(Finder, NullFilterAndNullStartAreRefused)
{
    // Both null checks throw typed exceptions instead of returning, so each call is wrapped in its
    // own try block.
    try {
        finder.addFilter(nullptr);
        ADD_FAILURE() << "no exception";
    } catch (const FlashableFinder::NullFilterException& e) {
        EXPECT_EQ(e.message(), "Invalid NULL pointer to filter");
    }
    try {
        finder.findFlashable(nullptr);
        ADD_FAILURE() << "no exception";
    } catch (const FlashableFinder::InvalidNullDeviceNodeException& e) {
        EXPECT_EQ(e.message(), "Null pointer to DeviceTreeNode");
    }
}
