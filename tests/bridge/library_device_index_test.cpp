// The bridge finds a library device by its unique id through an index of the
// tree, which answers exactly as a walk of the tree would: every device of
// the example machine's tree is found, a device taken out of the tree or
// left stale below a reset adapter is no longer found until a re-enumeration
// brings it back, and a device earlier in the walk that comes to carry an
// indexed id is found in place of the indexed one.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "transport_machine.h"
#include "velk/core/AttributeConstants.h"
#include "velk/core/DeviceFinder.h"

namespace {

using transporttest::TransportMachine;
using DevicePtr = Common::shared_ptr<Core::Device>;

// Depth-first from the start device, absent devices skipped with their subtrees.
constexpr int kDownwards = 2;

DevicePtr walkFor(const DevicePtr& root, const std::string& id)
{
    Core::DeviceFinder finder(root);
    finder.AddAttribute(Common::pair<std::string, Core::AttributeValue>(ATTR_NAME_UNIQUE_ID, Core::AttributeValue(id)));
    return finder.Find(kDownwards);
}

void collectIds(const DevicePtr& device, std::vector<std::string>& ids)
{
    for (auto child = device->BeginChildren(); child != device->EndChildren(); ++child) {
        ids.push_back((*child)->GetAttributeText(ATTR_NAME_UNIQUE_ID));
        collectIds(*child, ids);
    }
}

using Attribute = Common::pair<std::string, Core::AttributeValue>;

class LibraryDeviceIndex : public TransportMachine {
protected:
    DevicePtr Root() { return Probe().findLibraryDevice(""); }

    // The drive behind the CSMI adapter, found twice so that the second
    // look-up is answered from the index, and the root's first child, which
    // the walk reaches before it.
    void IndexedAndEarlier(DevicePtr& indexed, DevicePtr& earlier)
    {
        indexed = Probe().findLibraryDevice(transporttest::kCsmiDrive);
        ASSERT_TRUE(indexed);
        ASSERT_EQ(Probe().findLibraryDevice(transporttest::kCsmiDrive).get(), indexed.get());
        ASSERT_NE(Root()->BeginChildren(), Root()->EndChildren());
        earlier = *Root()->BeginChildren();
        ASSERT_NE(earlier.get(), indexed->GetParent().get());
    }
};

TEST_F(LibraryDeviceIndex, EveryDeviceOfTheTreeIsFoundAsTheWalkFindsIt)
{
    std::vector<std::string> ids;
    collectIds(Root(), ids);
    ASSERT_GT(ids.size(), 20u);
    // Twice: the first look-up of each id may build the index, the second is
    // answered from it.
    for (int pass = 0; pass < 2; ++pass) {
        for (const std::string& id : ids) {
            const DevicePtr found = Probe().findLibraryDevice(id);
            ASSERT_TRUE(found) << id;
            EXPECT_EQ(found.get(), walkFor(Root(), id).get()) << id;
        }
    }
}

TEST_F(LibraryDeviceIndex, ADeviceOutOfTheTreeOrStaleIsNotFoundUntilRediscovered)
{
    const std::string drive = transporttest::kCsmiDrive;
    DevicePtr device = Probe().findLibraryDevice(drive);
    ASSERT_TRUE(device);
    ASSERT_TRUE(device->HasParent());
    const DevicePtr adapter = device->GetParent();

    adapter->RemoveDevice(device);
    EXPECT_FALSE(Probe().findLibraryDevice(drive));
    EXPECT_FALSE(Bridge().deviceExists(drive));

    Bridge().reenumerateAll();
    device = Probe().findLibraryDevice(drive);
    ASSERT_TRUE(device);
    EXPECT_EQ(device.get(), walkFor(Root(), drive).get());

    // A reset adapter keeps its devices in the tree, stale.
    device->GetParent()->Reset();
    EXPECT_FALSE(Probe().findLibraryDevice(drive));
    EXPECT_EQ(Bridge().getAttribute(drive, Bridge().AttrType), "");

    Bridge().reenumerateAll();
    EXPECT_TRUE(Probe().findLibraryDevice(drive));
    EXPECT_TRUE(Bridge().deviceExists(drive));
}

// An id that two devices carry is answered as the walk answers it: the first
// carrier in the walk's order, then, with that one gone, the other.
TEST_F(LibraryDeviceIndex, AnIdTwoDevicesCarryIsTheWalksFirstCarrier)
{
    const std::string id = transporttest::kCsmiDrive;
    const DevicePtr first = Probe().findLibraryDevice(id);
    ASSERT_TRUE(first);
    std::vector<std::string> ids;
    collectIds(Root(), ids);
    // Two devices after it in the walk's order, outside its subtree.
    std::vector<DevicePtr> later;
    for (auto at = std::find(ids.begin(), ids.end(), id); at != ids.end() && later.size() < 2; ++at) {
        if (at->empty()) {
            continue;
        }
        DevicePtr device = Probe().findLibraryDevice(*at);
        bool below = false;
        for (DevicePtr link = device; link && link->HasParent(); link = link->GetParent()) {
            below = below || link.get() == first.get();
        }
        if (device && !below) {
            later.push_back(device);
        }
    }
    ASSERT_EQ(later.size(), 2u);
    const DevicePtr second = later[0];
    const DevicePtr renamed = later[1];
    second->AddAttribute(Attribute(ATTR_NAME_UNIQUE_ID, Core::AttributeValue(id)));
    // A device found by walking has the index built again, the shared id in it.
    renamed->AddAttribute(Attribute(ATTR_NAME_UNIQUE_ID, Core::AttributeValue("renamed")));
    ASSERT_EQ(Probe().findLibraryDevice("renamed").get(), renamed.get());

    EXPECT_EQ(walkFor(Root(), id).get(), first.get());
    EXPECT_EQ(Probe().findLibraryDevice(id).get(), first.get());
    first->GetParent()->RemoveDevice(first);
    EXPECT_EQ(walkFor(Root(), id).get(), second.get());
    EXPECT_EQ(Probe().findLibraryDevice(id).get(), second.get());
}

// A device before the indexed one in the walk's order takes its id in place:
// the walk finds that device first, and so does the look-up.
TEST_F(LibraryDeviceIndex, AnEarlierDeviceTakingAnIndexedIdInPlaceIsFoundFirst)
{
    DevicePtr indexed, earlier;
    IndexedAndEarlier(indexed, earlier);
    if (HasFatalFailure()) return;

    earlier->AddAttribute(Attribute(ATTR_NAME_UNIQUE_ID, Core::AttributeValue(transporttest::kCsmiDrive)));
    EXPECT_EQ(walkFor(Root(), transporttest::kCsmiDrive).get(), earlier.get());
    EXPECT_EQ(Probe().findLibraryDevice(transporttest::kCsmiDrive).get(), earlier.get());
}

// A copy of the indexed drive, carrying its id already, is attached below a
// device the walk reaches first: that copy is found.
TEST_F(LibraryDeviceIndex, ADeviceAttachedEarlierWithAnIndexedIdIsFoundFirst)
{
    DevicePtr indexed, earlier;
    IndexedAndEarlier(indexed, earlier);
    if (HasFatalFailure()) return;

    const DevicePtr copy = indexed->Clone();
    ASSERT_TRUE(earlier->AddDevice(copy));
    ASSERT_EQ(copy->GetAttributeText(ATTR_NAME_UNIQUE_ID), transporttest::kCsmiDrive);
    EXPECT_EQ(walkFor(Root(), transporttest::kCsmiDrive).get(), copy.get());
    EXPECT_EQ(Probe().findLibraryDevice(transporttest::kCsmiDrive).get(), copy.get());
}

}  // namespace
