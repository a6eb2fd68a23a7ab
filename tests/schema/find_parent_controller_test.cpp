// The controller search above a device: array controllers first over the
// whole chain, then host bus adapters, then failed array controllers.

#include <gtest/gtest.h>

#include "velk/device_test_support.h"
#include "velk/operations/FindParentController.h"
#include "velk/operations/OperationConstants.h"

namespace {

using namespace velktest;

// Checks Operations::FindParentController on a tree of test devices whose tags give each kind a
// type and id prefix. The kinds are array controller, host bus adapter, failed array controller,
// plain node and root. A controller sits under an adapter under a failed controller, so starts
// below the controller have all three kinds above them. The expected results show that an array
// controller anywhere up the chain wins over an adapter, and an adapter wins over a failed
// controller. The start device itself counts. A null start, the root and a node with no controller
// above all give null.
struct RootTag { static constexpr const char* kType = "TEST_PARENT_ROOT"; static constexpr const char* kPrefix = "R"; };
struct NodeTag { static constexpr const char* kType = "TEST_PARENT_NODE"; static constexpr const char* kPrefix = "N"; };
struct ControllerTag { static constexpr const char* kType = ATTR_VALUE_TYPE_ARRAY_CONTROLLER; static constexpr const char* kPrefix = "AC"; };
struct AdapterTag { static constexpr const char* kType = ATTR_VALUE_TYPE_HBA; static constexpr const char* kPrefix = "HBA"; };
struct FailedTag { static constexpr const char* kType = ATTR_VALUE_TYPE_FAILED_ARRAY_CONTROLLER; static constexpr const char* kPrefix = "FAC"; };

// Creates a TestDevice of the tag's kind under parent and returns it whether or not AddDevice
// accepted it; the two "d" nodes have different parents.
template <class Tag>
DevicePtr AddUnder(const DevicePtr& parent, const std::string& key) {
    DevicePtr child(new TestDevice<Tag>(key));
    parent->AddDevice(child);
    return child;
}

TEST(FindParentController, SearchesEachKindOverTheWholeChainInTurn) {
    DevicePtr root = TestRoot<RootTag>::Create("0");
    DevicePtr failed = AddUnder<FailedTag>(root, "f");
    DevicePtr underFailed = AddUnder<NodeTag>(failed, "d");
    DevicePtr adapter = AddUnder<AdapterTag>(failed, "h");
    DevicePtr underAdapter = AddUnder<NodeTag>(adapter, "d");
    DevicePtr controller = AddUnder<ControllerTag>(adapter, "c");
    // Two plain nodes below the controller, so the search has to climb more than one level.
    DevicePtr belowController = AddUnder<NodeTag>(AddUnder<NodeTag>(controller, "e"), "d");
    DevicePtr lone = AddUnder<NodeTag>(root, "lone");

    struct Case {
        const char* what;
        DevicePtr start;
        DevicePtr expected;
    };
    const Case cases[] = {
        {"a controller is its own controller", controller, controller},
        {"an array controller above an adapter wins", belowController, controller},
        {"an adapter above a failed controller wins", underAdapter, adapter},
        {"an adapter is its own controller", adapter, adapter},
        {"a failed controller is found last", underFailed, failed},
        {"no controller above", lone, DevicePtr()},
        {"the root has none", root, DevicePtr()},
        {"an empty start finds nothing", DevicePtr(), DevicePtr()},
    };
    for (const Case& c : cases) {
        // Raw pointers are compared, so a null result matches a null expectation.
        EXPECT_EQ(Operations::FindParentController(c.start).get(), c.expected.get()) << c.what;
    }
}

}  // namespace
