// A controller's devices by kind, number and logical drive number, for one
// operation.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cached_controller.h"
#include "velk/system/CommandCacheState.h"
#include "velk/system/ConcreteSCSIDevice.h"
#include "velk/system/LogicalDeviceAddressMap.h"
#include "velk/system/PhysicalDeviceAddressMap.h"

namespace {

using namespace systemtest;
using namespace systemtest::cached;
using namespace Core::SysMod;

// Parses the whole address into its fields and returns the one asked for, so tests can compare
// single fields instead of whole address strings.
std::string field(const std::string& address, DeviceAddressField index) {
    DeviceAddress fields;
    ParseDeviceAddress(address, fields);
    return fields[index];
}

// Builds an address under the test base id whose description doubles as a readable label; an empty
// number gives a device with no number.
std::string named(const std::string& name, const std::string& number) {
    return address({{FieldBaseId, kBaseId}, {FieldDeviceNumber, number}, {FieldDescription, name}});
}

// Collects the description of each address from first up to, but not including, last, keeping the
// map's iteration order so tests can compare sequences.
std::vector<std::string> names(PhysicalDeviceAddressMap::iterator first, PhysicalDeviceAddressMap::iterator last) {
    std::vector<std::string> out;
    for (; first != last; ++first) {
        out.push_back(field(*first, FieldDescription));
    }
    return out;
}

class AddressMaps : public CachedController {
protected:
    // The controller's cached discovery holds these addresses by kind, so
    // that a map built for the controller takes them.
    void report(const std::vector<std::pair<unsigned short, std::vector<std::string>>>& byKind) {
        // Caching is switched on and the lock taken before the entry is looked up and edited.
        cacheOn();
        CommandCacheLock lock;
        _CACHE_STATE* entry = FindCacheEntry(device(kController));
        ASSERT_NE(entry, nullptr);
        for (const auto& [kind, addresses] : byKind) {
            // operator[] creates the kind's list when it is absent; pushing keeps the order given,
            // which the iteration tests rely on.
            Common::list<std::string>& list = entry->physicalDevices[kind];
            for (const std::string& text : addresses) {
                list.push_back(text);
            }
        }
        // The flag is set only after every list is filled, and maps built after this call read
        // these lists.
        entry->physicalDevicesValid = true;
    }

    ConcreteSCSIDevice controller{device(kController)};
};

// With nothing reported, the cached controller gives one kind-0 device, number 5, at kDrive.
TEST_F(AddressMaps, TheControllersDevicesByKindAndNumber) {
    PhysicalDeviceAddressMap map(controller);
    EXPECT_EQ(map.countOfKind(0), 1u);
    const std::string drive = map.findByNumber(5);
    EXPECT_EQ(field(drive, FieldProtocolAddress), kDrive);
    EXPECT_EQ(names(map.begin(0), map.end(0)).size(), 1u);
    // An unknown number yields an empty string rather than failing.
    EXPECT_EQ(map.findByNumber(6), "");
    // A kind never reported counts 0; asking for its addresses gives none.
    EXPECT_EQ(map.countOfKind(6), 0u);
    EXPECT_TRUE(map.begin(6) == map.end(6));
    // Counting again after begin/end shows that asking for an unreported kind adds no entry for
    // it.
    EXPECT_EQ(map.countOfKind(6), 0u);
}

TEST_F(AddressMaps, ANumberTwoKindsShareFindsTheLaterKind) {
    report({{0, {named("drive 12", "12"), named("drive 3", "3")}},
            {1, {named("tape", "")}},
            {6, {named("sep 12", "12")}}});
    PhysicalDeviceAddressMap map(controller);
    // Number 12 appears under kinds 0 and 6; the kind-6 address wins because it is filed later.
    EXPECT_EQ(field(map.findByNumber(12), FieldDescription), "sep 12");
    EXPECT_EQ(field(map.findByNumber(3), FieldDescription), "drive 3");
    EXPECT_EQ(field(map.findByNumber(0), FieldDescription), "tape");  // no number files under 0
    EXPECT_EQ(map.findByNumber(4), "");
    const std::vector<std::string> all = {"drive 12", "drive 3", "tape", "sep 12"};
    // All addresses come kind by kind in ascending order, each kind in report order; the second
    // pass shows that iterating does not consume the map.
    EXPECT_EQ(names(map.beginAll(), map.endAll()), all);
    EXPECT_EQ(names(map.beginAll(), map.endAll()), all);
    EXPECT_EQ(map.countOfKind(0), 2u);
    EXPECT_EQ(map.countOfKind(6), 1u);
}

TEST_F(AddressMaps, ReadingADeviceAgainGivesAnArrayControllersPlaceholder) {
    report({{0, {named("drive 12", "12")}}, {5, {named("expander 7", "7")}}});
    PhysicalDeviceAddressMap map(controller);
    ASSERT_EQ(field(map.findByNumber(12), FieldDescription), "drive 12");
    ASSERT_EQ(names(map.beginAll(), map.endAll()).size(), 2u);

    std::string found;
    // On the array controller, number 12 of kind 0 gets a placeholder with protocol 9 that takes
    // over the number's lookup. The old address stays, so kind 0 goes from 1 to 2 and the total
    // from 2 to 3.
    map.requeryDevice(found, controller, 12, 0);
    EXPECT_EQ(field(found, FieldProtocol), "9");
    EXPECT_EQ(field(found, FieldDeviceNumber), "12");
    EXPECT_EQ(map.findByNumber(12), found);
    EXPECT_EQ(map.countOfKind(0), 2u);
    EXPECT_EQ(names(map.beginAll(), map.endAll()).size(), 3u);

    // A number no device has joins the numbers already found.
    map.requeryDevice(found, controller, 9, 0);
    EXPECT_EQ(field(found, FieldDeviceNumber), "9");
    EXPECT_EQ(map.findByNumber(9), found);
    EXPECT_EQ(field(map.findByNumber(7), FieldDescription), "expander 7");
    EXPECT_EQ(field(map.findByNumber(12), FieldProtocol), "9");
    EXPECT_EQ(names(map.beginAll(), map.endAll()).size(), 4u);

    // Not an array controller: nothing is added, the number keeps its address.
    const ConcreteSCSIDevice drive(device(kDrive));
    // A known number returns its existing address unchanged.
    map.requeryDevice(found, drive, 7, 5);
    EXPECT_EQ(field(found, FieldDescription), "expander 7");
    // An unknown number returns empty and files nothing under kind 1.
    map.requeryDevice(found, drive, 8, 1);
    EXPECT_EQ(found, "");
    EXPECT_EQ(map.countOfKind(1), 0u);
    EXPECT_EQ(names(map.beginAll(), map.endAll()).size(), 4u);
}

TEST_F(AddressMaps, ALogicalDriveTheReportDoesNotNameGetsABMICAddressOnce) {
    LogicalDeviceAddressMap map(controller);
    const auto reported = map.find(1);
    ASSERT_TRUE(reported != map.end());
    EXPECT_EQ(field(reported->second, FieldProtocolAddress), kLogical1);

    // The request count is taken after the reported drive is found, so the check below covers only
    // the added drive.
    const size_t sentBefore = plat::test::requestLog().size();
    const auto added = map.find(7);
    ASSERT_TRUE(added != map.end());
    EXPECT_EQ(field(added->second, FieldProtocolAddress), "BMIC:7");
    // A second lookup returns the same entry, so drive 7 is added only once and no request is sent
    // for it.
    EXPECT_TRUE(map.find(7) == added);
    EXPECT_EQ(plat::test::requestLog().size(), sentBefore);
}

TEST_F(AddressMaps, AControllerThatDoesNotAnswerHasNoDevices) {
    // An empty match with system error 31 fails every command, so neither map finds any device.
    inject(sim::FaultMatch{}, systemError(31));
    PhysicalDeviceAddressMap physical(controller);
    EXPECT_TRUE(physical.beginAll() == physical.endAll());
    EXPECT_EQ(physical.findByNumber(5), "");
    LogicalDeviceAddressMap logical(controller);
    EXPECT_EQ(logical.externalDevices().size(), 0u);
}

TEST(AddressAccessors, ReadTheFieldsOfAnyAddress) {
    const std::string sep = address({{FieldProtocolAddress, "CSMI:3:5000C500000000A1"},
                                     {FieldParentProtocolAddress, "CSMI:2:500605B0000000FF"},
                                     {FieldKind, "SEP"}});
    // The kind name SEP maps to code 6. The port numbers and address tails are read from the CSMI
    // protocol address and the parent protocol address.
    EXPECT_EQ(PhysicalDeviceAddressMap::GetDeviceKindCode(sep), 6);
    EXPECT_EQ(PhysicalDeviceAddressMap::GetCSMIPortNumber(sep), 3);
    EXPECT_EQ(PhysicalDeviceAddressMap::GetParentCSMIPortNumber(sep), 2);
    EXPECT_EQ(PhysicalDeviceAddressMap::GetParentCSMIAddress(sep), "500605B0000000FF");
    EXPECT_EQ(PhysicalDeviceAddressMap::GetProtocolAddressTail(sep), "5000C500000000A1");
}

}  // namespace
