// The frame every discovery shares: kind and run mask, children handed to the
// visited device with their non-empty initial attributes, a child found again
// taking over the fresh data, and the drive count of a drive map.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/testing.h"
#include "velk/commands/DriveMap.h"
#include "velk/core/AttributeConstants.h"
#include "velk/core/Device.h"
#include "velk/core/Filter.h"
#include "velk/core/FilterReturn.h"
#include "velk/operations/DiscoverOperation.h"
#include "velk/operations/DriveMapCount.h"
#include "velk/schema/ArrayController.h"
#include "velk/schema/ModRoot.h"
#include "velk/schema/SchemaAttributes.h"
#include "velk/schema/Visitors.h"

namespace {

using DevicePtr = Common::shared_ptr<Core::Device>;

// Publishes one array controller per key, each with a name code (possibly
// empty), and remembers what the parent answered for each.
class DiscoverTestControllers : public Schema::VisitorModRoot, public Operations::DiscoverOperation {
public:
    using Core::DeviceOperation::visit;
    // Rebuilds answers on every call. For each (key, name code) pair in order, it makes an array
    // controller whose last constructor argument is the key, sets the name code as an initial
    // attribute and publishes it under root. The result is success whatever PublishChild answers.
    Core::OperationReturn visit(Schema::ModRoot& root) override {
        Core::OperationReturn result(ATTR_VALUE_STATUS_SUCCESS);
        // Cleared first so answers holds only this visit's results. The rediscovery test reads it
        // after a second visit and expects exactly two entries.
        answers.clear();
        for (const auto& [key, model] : children) {
            DevicePtr child(new Schema::ArrayController("", 32, 128, key));
            // Published even when the name code is empty. The tests expect an empty value to leave
            // the attribute absent on the child.
            PublishInitialAttribute(*child, ATTR_NAME_CONTROLLER_NAME, Core::AttributeValue(model));
            // One answer per key, in publish order. The tests expect true for a key not yet under
            // root and false for a key already there.
            answers.push_back(PublishChild(root, child));
        }
        return result;
    }
    std::string GetName() const override { return "OPERATION_DISCOVER_TEST_CONTROLLERS"; }

    // Pairs of (key, name code). The key decides whether a child counts as found again, and the
    // vector order is the publish order.
    std::vector<std::pair<std::string, std::string>> children;
    std::vector<bool> answers;
};

// Collects the children in iteration order. The tests index the result as if that order were
// publish order.
std::vector<DevicePtr> Children(Core::Device& device) {
    std::vector<DevicePtr> found;
    for (auto it = device.BeginChildren(); it != device.EndChildren(); ++it) found.push_back(*it);
    return found;
}

class DiscoveryFrame : public ::testing::Test {
protected:
    // The platform state is reset both before and after each test, so nothing a test publishes
    // carries over into the next one.
    void SetUp() override { plat::test::resetMachine(); }
    void TearDown() override { plat::test::resetMachine(); }
    // Built through GetSharedThis because ApplyFilter takes the root as a shared pointer.
    DevicePtr root = (new Schema::ModRoot())->GetSharedThis();
};

TEST_F(DiscoveryFrame, IsATopDownDiscoveryThatAnyDeviceAllows) {
    DiscoverTestControllers discovery;
    EXPECT_EQ(discovery.GetKind(), Core::DeviceOperation::KIND_DISCOVER);
    EXPECT_EQ(discovery.GetRunMask(), 7);
    // The filter must let a plain ModRoot through for discovery to run on it.
    EXPECT_TRUE(Core::ApplyFilter(discovery.GetFilter(), root).available);
}

TEST_F(DiscoveryFrame, HandsChildrenToTheVisitedDeviceWithTheirNonEmptyAttributes) {
    DiscoverTestControllers discovery;
    discovery.children = {{"11", "Model A"}, {"22", ""}};
    const Core::OperationReturn result = discovery.visit(*root);

    EXPECT_TRUE(result.IsSuccess());
    // Both keys are new to an empty root, so both answers are true.
    EXPECT_EQ(discovery.answers, (std::vector<bool>{true, true}));
    const std::vector<DevicePtr> children = Children(*root);
    ASSERT_EQ(children.size(), 2u);
    EXPECT_EQ(children[0]->GetAttributeText(ATTR_NAME_CONTROLLER_NAME), "Model A");
    EXPECT_FALSE(children[1]->HasAttribute(ATTR_NAME_CONTROLLER_NAME));
    // The type attribute still appears on the second child, so it does not depend on the name code
    // that was skipped.
    EXPECT_EQ(children[1]->GetAttributeText(ATTR_NAME_TYPE), ATTR_VALUE_TYPE_ARRAY_CONTROLLER);
}

TEST_F(DiscoveryFrame, AChildFoundAgainTakesOverTheFreshData) {
    DiscoverTestControllers discovery;
    discovery.children = {{"11", "Model A"}};
    discovery.visit(*root);
    // Held so the test can check that the second visit keeps this same object rather than a new
    // one.
    const DevicePtr first = Children(*root).at(0);

    discovery.children = {{"11", "Model B"}, {"33", "Model C"}};
    discovery.visit(*root);

    // Key "11" is already there, so its answer is false, while "33" is new and gets true.
    EXPECT_EQ(discovery.answers, (std::vector<bool>{false, true}));
    const std::vector<DevicePtr> children = Children(*root);
    ASSERT_EQ(children.size(), 2u);
    // Rediscovery keeps the existing child object and moves the fresh name code onto it.
    EXPECT_EQ(children[0].get(), first.get());
    EXPECT_EQ(first->GetAttributeText(ATTR_NAME_CONTROLLER_NAME), "Model B");
}

// A plain bitmap of a given byte size.
class SizedMap : public DriveMap {
public:
    // The storage is initialised in the constructor so the test can call SetBit straight away.
    explicit SizedMap(size_t size) : DriveMap(0, size, 0, 0) { InitStorage(); }
};

TEST(DriveMapCount, CountsTheSetBitsOfTheWholeMap) {
    struct Case {
        size_t size;
        std::vector<size_t> bits;
        uint64_t count;
    };
    std::vector<size_t> all;
    // Bits 0 to 127 are exactly every bit of a 16-byte map.
    for (size_t i = 0; i < 128; ++i) all.push_back(i);
    // Worked counts: 4 bytes give 32 bits, so 0, 7, 8 and 31 all fall inside and count 4. One byte
    // gives 8 bits, so only 0 and 3 count and the count is 2. A zero-byte map counts nothing.
    const Case cases[] = {
        {16, {}, 0},
        {16, all, 128},
        {4, {0, 7, 8, 31}, 4},
        {1, {0, 3, 8, 200}, 2},  // bits past the map are never set
        {0, {0}, 0},
    };
    for (const Case& c : cases) {
        SizedMap map(c.size);
        // Bits past the map's end are expected to be dropped by SetBit, so they never reach the
        // count.
        for (size_t bit : c.bits) map.SetBit(bit);
        EXPECT_EQ(Operations::CountDrives(map), c.count) << "size " << c.size;
    }
}

}  // namespace
