// Associations built by predicates between a visited device and the
// candidates of a target type.

#include <gtest/gtest.h>

#include "device_test_support.h"
#include "velk/core/DeviceAssociation.h"
#include "velk/core/DeviceAssociationOperation.h"

namespace {

using namespace velktest;

// The tags give each TestDevice its type and its id prefix, so a unique id reads as in
// "MR:0,H:h,D:1".
struct HolderTag { static constexpr const char* kType = "TEST_ASSOC_HOLDER"; static constexpr const char* kPrefix = "H"; };
struct DriveTag { static constexpr const char* kType = "TEST_ASSOC_DRIVE"; static constexpr const char* kPrefix = "D"; };
using Holder = TestDevice<HolderTag>;
using Drive = TestDevice<DriveTag>;

// A library root (type ATTR_VALUE_TYPE_MOD_ROOT) so that an empty search root means the tree's root.
struct AssocRootTag { static constexpr const char* kType = ATTR_VALUE_TYPE_MOD_ROOT; static constexpr const char* kPrefix = "MR"; };
using Root = TestRoot<AssocRootTag>;

// Its target type is the drive type, so the drives are the candidates for AssociateByPredicate.
class LinkOperation : public Core::DeviceAssociationOperation {
public:
    LinkOperation() : Core::DeviceAssociationOperation(DriveTag::kType) {}
    std::string GetName() const override { return "OPERATION_ASSOCIATION_TEST"; }
};

// Accepts candidates whose COLOR is the given one.
class ColorPredicate : public Core::DeviceAssociationOperation::AssociationPredicate {
public:
    // The tests pass 3 for `directions` when both sides are linked, and 2 when only the holder's
    // side is checked.
    ColorPredicate(const std::string& name, std::int32_t directions, const std::string& color)
        : AssociationPredicate(name, directions), color_(color) {}
    // Ignores the visited device and decides on the candidate's COLOR attribute alone.
    bool Matches(DevicePtr, DevicePtr candidate) override { return candidate->GetAttributeText("COLOR") == color_; }

private:
    std::string color_;
};

// Returns the unique ids in the association's order, or an empty list when the device has no
// association of that name.
std::vector<std::string> Members(const DevicePtr& holder, const std::string& name) {
    std::vector<std::string> ids;
    Common::shared_ptr<Core::DeviceAssociation> association = holder->GetAssociation(name);
    if (!association) return ids;
    for (auto it = association->BeginDevices(); it != association->EndDevices(); ++it) {
        ids.push_back((*it)->GetUniqueId());
    }
    return ids;
}

class Associations : public ::testing::Test {
protected:
    // Builds root "0", the holder "h" under it, and the drives "1" (red) and "2" (blue) under the
    // holder.
    void SetUp() override {
        root = Root::Create("0");
        holder = DevicePtr(new Holder("h"));
        root->AddDevice(holder);
        red = Drive(holder, "1", "red");
        blue = Drive(holder, "2", "blue");
    }
    static DevicePtr Drive(const DevicePtr& parent, const std::string& key, const std::string& color) {
        DevicePtr drive(new ::velktest::TestDevice<DriveTag>(key));
        // The COLOR attribute is set before the drive joins its parent.
        drive->AddAttribute(Attribute("COLOR", color));
        parent->AddDevice(drive);
        return drive;
    }

    DevicePtr root, holder, red, blue;
    LinkOperation operation;
};

TEST_F(Associations, BothDirectionsLinkEachSide) {
    ColorPredicate predicate("ASSOCIATION_TEST", 3, "red");
    // Returns 2 for one accepted candidate linked in both directions; blue is rejected.
    EXPECT_EQ(operation.AssociateByPredicate(holder, predicate, DevicePtr()), 2u);
    EXPECT_EQ(Members(holder, "ASSOCIATION_TEST"), std::vector<std::string>{"MR:0,H:h,D:1"});
    EXPECT_EQ(Members(red, "ASSOCIATION_TEST"), std::vector<std::string>{"MR:0,H:h"});
    EXPECT_FALSE(blue->HasAssociation("ASSOCIATION_TEST")) << "a rejected candidate is not linked";
    EXPECT_EQ(operation.GetKind(), Core::DeviceOperation::KIND_ASSOCIATION);
    // An association operation reports KIND_ASSOCIATION and a run mask of 7.
    EXPECT_EQ(operation.GetRunMask(), 7);
}

TEST_F(Associations, AMemberIsListedOncePerName) {
    ColorPredicate first("ASSOCIATION_TEST", 2, "red");
    ColorPredicate second("ASSOCIATION_TEST", 2, "red");
    ColorPredicate blueOnes("ASSOCIATION_TEST", 2, "blue");
    Common::list<Core::DeviceAssociationOperation::AssociationPredicate*> predicates;
    predicates.push_back(&first);
    predicates.push_back(&second);
    predicates.push_back(&blueOnes);
    // Counts 3 matches (red twice and blue once), yet red is listed only once under the shared
    // name.
    EXPECT_EQ(operation.AssociateByPredicates(holder, predicates, holder), 3u);
    EXPECT_EQ(Members(holder, "ASSOCIATION_TEST"), (std::vector<std::string>{"MR:0,H:h,D:1", "MR:0,H:h,D:2"}));
}

TEST_F(Associations, StaleDevicesAreNeverCandidates) {
    // Mark the drives stale without removing them: inside a re-enumeration of
    // the holder, between marking and removal, its discover operation links.
    std::uint32_t count = 99;
    Holder::Registry().clear();
    Holder::Registry().push_back(MakeOperation(
        "OPERATION_TEST_LINK", Core::DeviceOperation::KIND_DISCOVER, 7, [&](Core::Device&, TestOperation&) {
            ColorPredicate predicate("ASSOCIATION_TEST", 2, "red");
            count = operation.AssociateByPredicate(holder, predicate, DevicePtr());
            return Core::OperationReturn();
        }));
    // The default predicate marks every child stale, so the discover operation inside the
    // re-enumeration finds no candidates.
    Core::Device::ReenumeratePredicate everything;
    holder->ReenumerateAndNotify(everything);
    Holder::Registry().clear();
    EXPECT_EQ(count, 0u);
}

TEST_F(Associations, RemovingANonMemberChangesNothing) {
    Core::DeviceAssociation association("ASSOCIATION_TEST");
    association.AddDevice(red);
    association.AddDevice(blue);
    // Removing a device that was never added returns the end iterator and leaves both members in
    // place.
    EXPECT_TRUE(association.RemoveDevice(holder) == association.EndDevices());
    // Removing a member returns the iterator to the member after it, here blue.
    auto next = association.RemoveDevice(red);
    ASSERT_TRUE(next != association.EndDevices());
    EXPECT_EQ(next->get(), blue.get());
    EXPECT_EQ(std::distance(association.BeginDevices(), association.EndDevices()), 1);
}

TEST_F(Associations, ReenumerationRebuildsThemThroughTheAssociationPass) {
    class PassLink : public LinkOperation {
    public:
        // Runs during the holder's association pass and links the blue drives under a new name.
        Core::OperationReturn visit(Core::Device& device) override {
            ColorPredicate predicate("ASSOCIATION_TEST", 2, "blue");
            AssociateByPredicate(device.GetSharedThis(), predicate, DevicePtr());
            return Core::OperationReturn();
        }
    };
    struct KeepChildren : Core::Device::ReenumeratePredicate {
        // Keeps the drives from being marked stale, so they stay candidates during the pass.
        bool MarkChildrenStale(DevicePtr) override { return false; }
    } keep;
    ColorPredicate redOnes("ASSOCIATION_OLD", 2, "red");
    // Sets up an old association beforehand, so the test can check that the pass clears it.
    operation.AssociateByPredicate(holder, redOnes, DevicePtr());
    Holder::Registry().clear();
    Holder::Registry().push_back(OperationPtr(new PassLink()));
    holder->ReenumerateAndNotify(keep);
    Holder::Registry().clear();
    EXPECT_FALSE(holder->HasAssociation("ASSOCIATION_OLD")) << "cleared at the start of the pass";
    EXPECT_EQ(Members(holder, "ASSOCIATION_TEST"), std::vector<std::string>{"MR:0,H:h,D:2"});
}

}  // namespace
