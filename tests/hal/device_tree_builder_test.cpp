#include <gtest/gtest.h>

#include "os_common/hal/deviceTreeBuilder.h"
#include "hal_test_helpers.h"
#include "support/storage_api_double.h"

using hal::DeviceBase;
using hal::DeviceSet;
using hal::FlashDevice;
using haltest::idsOf;
using haltest::StorageApiDouble;
using Builder = hal::DeviceTreeBuilder<hal::FlashDevice>;

namespace {

DeviceBase* child(const DeviceBase* parent, const std::string& id)
{
    for (DeviceBase* c : parent->getChildren()) {
        if (c->getId() == id) {
            return c;
        }
    }
    return nullptr;
}

// A controller with an array holding one drive, an enclosure processor and a
// port that the drive is associated with.
struct BuilderFixture : haltest::TreeFixture {
    BuilderFixture()
    {
        api.add("C", "", api.CtrlAttrNameType);
        api.add("A", "C", api.ArrayAttrNameType);
        api.add("D", "A", api.PhysicalDriveAttrNameType);
        api.add("S", "C", api.SEPAttrNameType);
        api.add("P", "C", api.PortAttrNameType);
        api.add("H", "", api.HbaAttrNameType);
        api.associate("D", "P");
    }

    void build(StorageApiDouble& with)
    {
        Builder builder(&with);
        builder.build(&root);
    }
};

}  // namespace

TEST_F(BuilderFixture, MirrorsTheLibraryTreeWithTheRightClasses)
{
    build(api);
    EXPECT_EQ(1, api.reenumerations);
    EXPECT_EQ("", root.getId());
    EXPECT_EQ(nullptr, root.getInterface());
    EXPECT_EQ((std::vector<std::string>{"C", "H"}), idsOf(root.getChildren()));
    DeviceBase* ctrl = child(&root, "C");
    EXPECT_EQ((std::vector<std::string>{"A", "P", "S"}), idsOf(ctrl->getChildren()));
    DeviceBase* drive = child(child(ctrl, "A"), "D");
    ASSERT_NE(nullptr, drive);
    EXPECT_EQ(std::vector<std::string>{"P"}, idsOf(drive->getAssociates()));
    EXPECT_EQ(ctrl, drive->host);

    EXPECT_NE(nullptr, dynamic_cast<FlashDevice::Ctrl*>(ctrl));
    EXPECT_NE(nullptr, dynamic_cast<FlashDevice::Ctrl*>(child(&root, "H")));
    EXPECT_NE(nullptr, dynamic_cast<FlashDevice::Disk*>(drive));
    EXPECT_NE(nullptr, dynamic_cast<FlashDevice::SEP*>(child(ctrl, "S")));
    DeviceBase* array = child(ctrl, "A");
    EXPECT_NE(nullptr, dynamic_cast<hal::FlashDeviceBase*>(array));
    EXPECT_EQ(nullptr, dynamic_cast<FlashDevice::Disk*>(array));
    EXPECT_EQ(nullptr, dynamic_cast<FlashDevice::Ctrl*>(array));
}

TEST_F(BuilderFixture, RebuildReusesNodesAndDropsVanishedOnes)
{
    build(api);
    auto* drive = static_cast<hal::FlashDeviceBase*>(child(child(child(&root, "C"), "A"), "D"));
    DeviceBase* sep = child(child(&root, "C"), "S");
    drive->write("flashed\n");
    drive->flashKind = 1;

    // Unchanged library: every node comes back, log and flash kind kept.
    build(api);
    EXPECT_EQ(drive, child(child(child(&root, "C"), "A"), "D"));
    EXPECT_EQ("flashed\n", drive->flashLog);
    EXPECT_EQ(1, drive->flashKind);
    EXPECT_EQ(7u, root.countSubtree());

    // The enclosure processor vanishes and a new drive appears.
    api.onReenumerate = [&] {
        api.remove("S");
        api.add("N", "A", api.PhysicalDriveAttrNameType);
    };
    build(api);
    DeviceBase* ctrl = child(&root, "C");
    EXPECT_EQ((std::vector<std::string>{"A", "P"}), idsOf(ctrl->getChildren()));
    EXPECT_EQ((std::vector<std::string>{"D", "N"}), idsOf(child(ctrl, "A")->getChildren()));
    EXPECT_NE(nullptr, dynamic_cast<FlashDevice::Disk*>(child(child(ctrl, "A"), "N")));
    EXPECT_EQ(drive, child(child(ctrl, "A"), "D"));
    (void)sep;  // deleted by the build; the sanitizer reports any later use
}

TEST_F(BuilderFixture, NodesOfAnotherInterfaceAreNeverReused)
{
    build(api);
    StorageApiDouble other;
    other.add("C", "", other.CtrlAttrNameType);
    build(other);
    ASSERT_EQ(std::vector<std::string>{"C"}, idsOf(root.getChildren()));
    EXPECT_EQ(&other, child(&root, "C")->getInterface());
    root.deleteTree();
}

// A node that counts the live instances, to see which nodes a build frees.
struct CountedNode : hal::FlashDeviceBase {
    static inline int live = 0;
    CountedNode(const std::string& id, StorageApiDouble* api) : hal::FlashDeviceBase(id, api) { ++live; }
    ~CountedNode() override { --live; }
};

TEST_F(BuilderFixture, OldNodesOfAnotherInterfaceAreFreedWhenTheirIdsComeBack)
{
    // An old tree C -> D with D associated with P, all made with `api`.
    auto oldTree = [&] {
        DeviceBase* drive = root.addChild(new CountedNode("C", &api))->addChild(new CountedNode("D", &api));
        drive->addAssociate(new CountedNode("P", &api));
        ASSERT_EQ(3, CountedNode::live);
    };
    // The new interface lists the same ids, D reached as child and as associate.
    StorageApiDouble other;
    other.add("C", "", other.CtrlAttrNameType);
    other.add("D", "C", other.PhysicalDriveAttrNameType);
    other.add("P", "C", other.PortAttrNameType);
    other.associate("P", "D");
    oldTree();
    build(other);
    EXPECT_EQ(0, CountedNode::live);
    DeviceSet all;
    root.collectSubtree(all);
    EXPECT_EQ((std::vector<std::string>{"C", "D", "P"}), idsOf(all));
    for (const DeviceBase* node : all) {
        EXPECT_EQ(&other, node->getInterface()) << node->getId();
    }

    // A controller listed twice is caught even while old nodes share its id.
    root.deleteTree();
    oldTree();
    other.add("E", "", other.EnclosureAttrNameType);
    other.device("C").alsoUnder = {"E"};
    EXPECT_THROW(build(other), Builder::DuplicateDeviceException);
    EXPECT_EQ(0, CountedNode::live);
    root.deleteTree();
}

TEST_F(BuilderFixture, DuplicatesByType)
{
    // A drive without children under two parents is in both child sets.
    api.add("A2", "C", api.ArrayAttrNameType);
    api.device("D").alsoUnder = {"A2"};
    build(api);
    DeviceBase* ctrl = child(&root, "C");
    DeviceBase* drive = child(child(ctrl, "A"), "D");
    EXPECT_EQ(drive, child(child(ctrl, "A2"), "D"));
    EXPECT_EQ(child(ctrl, "A2"), drive->parent);

    // An array controller listed twice ends the build.
    api.add("E", "", api.EnclosureAttrNameType);
    api.device("C").alsoUnder = {"E"};
    try {
        build(api);
        FAIL();
    } catch (const Builder::DuplicateDeviceException& e) {
        EXPECT_EQ("Device appears more than once in tree", e.message());
        EXPECT_EQ("Duplicate Device: /E/C already in tree @ /C", e.details());
        EXPECT_EQ(240, e.line());
    }
    // The nodes linked so far stay in the tree.
    EXPECT_EQ((std::vector<std::string>{"C", "E"}), idsOf(root.getChildren()));
}

TEST_F(BuilderFixture, AssociateOnlyDevices)
{
    api.add("X", "nowhere", api.PhysicalDriveAttrNameType);
    api.associate("S", "X");
    build(api);
    DeviceBase* sep = child(child(&root, "C"), "S");
    ASSERT_EQ(std::vector<std::string>{"X"}, idsOf(sep->getAssociates()));
    DeviceBase* x = *sep->getAssociates().begin();
    EXPECT_EQ(sep, x->parent);
    EXPECT_TRUE(sep->getChildren().empty());
    DeviceSet all;
    root.collectSubtree(all);
    EXPECT_EQ(7u, all.size());
}

TEST(DeviceTreeBuilder, RejectsANullInterface)
{
    try {
        Builder builder(nullptr);
        FAIL();
    } catch (const Builder::InvalidNullHwInterfaceException& e) {
        EXPECT_EQ("Invalid null pointer to hardware interface", e.message());
        EXPECT_EQ("os_common\\hal\\deviceTreeBuilder", e.file());
    }
}
