// Storage enclosures, drive cages and enclosure processors: what they
// publish, how they tell devices apart, what a rediscovery refreshes and how
// their ids nest in the controller's.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "schema/identity_cases.h"
#include "schema/raid_tree_support.h"
#include "system/example_machine.h"
#include "velk/commands/ReportStandardInquiry.h"
#include "velk/schema/DriveCage.h"
#include "velk/schema/SEP.h"
#include "velk/schema/StorageEnclosure.h"
#include "velk/system/DeviceAddress.h"

namespace {

using namespace schematest;
using Schema::DriveCage;
using Schema::SEP;
using Schema::StorageEnclosure;

// The device number and, for some tests, the protocol address vary; the base id and kind are
// fixed.
std::string SepAddress(const std::string& deviceNumber, const std::string& protocolAddress = "CISS:0000008001000000") {
    return AddressOf({{Core::SysMod::FieldBaseId, "PCI\\CTRL0"},
                      {Core::SysMod::FieldDeviceNumber, deviceNumber},
                      {Core::SysMod::FieldProtocolAddress, protocolAddress},
                      {Core::SysMod::FieldKind, "SEP"}});
}

// Copies the bus map into plain pairs so that whole maps can be compared with EXPECT_EQ, keeping
// both order and repeats.
std::vector<std::pair<int, int>> Pairs(StorageEnclosure& enclosure) {
    std::vector<std::pair<int, int>> pairs;
    for (const auto& entry : enclosure.GetBusMap()) pairs.emplace_back(entry.first, entry.second);
    return pairs;
}

// Copies the address list into a vector of strings so that it can be compared and checked for
// emptiness.
std::vector<std::string> Texts(const StorageEnclosure::AddressList& list) {
    return std::vector<std::string>(list.begin(), list.end());
}

// A new enclosure publishes type, box and serial-number attributes but no unique id until it is
// attached. It starts with no bus entries, no processor and no drive addresses.
TEST(StorageEnclosure, PublishesTypeBoxAndSerialNumberAndStartsEmpty) {
    StorageEnclosure enclosure(7, "SN 1", "KEY1");
    EXPECT_EQ(enclosure.GetAttributeText(ATTR_NAME_TYPE), ATTR_VALUE_TYPE_STORAGE_ENCLOSURE);
    EXPECT_EQ(enclosure.GetAttributeText(ATTR_NAME_BOX), "7");
    EXPECT_TRUE(enclosure.HasAttribute(ATTR_NAME_SERIAL_NUMBER));
    EXPECT_EQ(enclosure.GetAttributeText(ATTR_NAME_SERIAL_NUMBER), "SN 1");
    EXPECT_FALSE(enclosure.HasAttribute(ATTR_NAME_UNIQUE_ID));
    EXPECT_EQ(enclosure.GetKey(), "KEY1");
    EXPECT_TRUE(Pairs(enclosure).empty());
    EXPECT_FALSE(enclosure.GetSEP());
    EXPECT_TRUE(Texts(enclosure.GetDriveAddresses()).empty());

    StorageEnclosure unnamed(255, "", "");
    EXPECT_EQ(unnamed.GetAttributeText(ATTR_NAME_BOX), "255");
    // An empty serial number still produces the serial-number attribute.
    EXPECT_TRUE(unnamed.HasAttribute(ATTR_NAME_SERIAL_NUMBER));
}

TEST(StorageEnclosure, BusPositionsStayInTheOrderFoundDuplicatesIncluded) {
    StorageEnclosure enclosure(1, "", "K");
    // AddBusEntry appends, so the repeated (3, 0) stays in its place and nothing is sorted or
    // merged.
    enclosure.AddBusEntry(StorageEnclosure::BusEntry(3, 0));
    enclosure.AddBusEntry(StorageEnclosure::BusEntry(5, 0));
    enclosure.AddBusEntry(StorageEnclosure::BusEntry(3, 0));
    enclosure.AddBusEntry(StorageEnclosure::BusEntry(1, 2));
    EXPECT_EQ(Pairs(enclosure), (std::vector<std::pair<int, int>>{{3, 0}, {5, 0}, {3, 0}, {1, 2}}));

    // The drive-cage discovery's selectors: cage index x 256 + bus index.
    std::vector<int> selectors;
    // Each entry's second value (the cage index) times 256 plus its first (the bus index): entry
    // (1, 2) gives 2 x 256 + 1 = 513.
    for (const auto& entry : enclosure.GetBusMap()) selectors.push_back(entry.second * 256 + entry.first);
    EXPECT_EQ(selectors, (std::vector<int>{3, 5, 3, 513}));
}

// Adding a twin with the same key is refused, yet the existing enclosure takes the twin's bus map,
// processor and drive list. These replace its own values rather than merging with them:
// (3,0),(5,0) becomes (9,1),(3,0), and "removed drive" is gone. Its key, the box-index attribute
// the twin lacks, and its id "AC:X,SE:ENC" stay.
TEST(StorageEnclosure, RediscoveryTakesTheTwinsListsAndProcessorAndKeepsOtherAttributes) {
    DevicePtr controller = Controller::Create("X");
    DevicePtr sep(new SEP(SepAddress("385"), 0, ""));
    DevicePtr otherSep(new SEP(SepAddress("386", "CISS:0000008002000000"), 0, ""));

    auto* first = new StorageEnclosure(1, "SN", "ENC");
    first->AddBusEntry(StorageEnclosure::BusEntry(3, 0));
    first->AddBusEntry(StorageEnclosure::BusEntry(5, 0));
    first->SetSEP(sep);
    first->SetDriveAddresses(TextList({"removed drive", "kept drive"}));
    first->AddAttribute(Attribute(ATTR_NAME_BOX_INDEX, "2"));
    DevicePtr existing = Attach(controller, first);

    auto* twin = new StorageEnclosure(1, "SN", "ENC");
    twin->AddBusEntry(StorageEnclosure::BusEntry(9, 1));
    twin->AddBusEntry(StorageEnclosure::BusEntry(3, 0));
    twin->SetSEP(otherSep);
    twin->SetDriveAddresses(TextList({"kept drive", "added drive"}));
    EXPECT_FALSE(controller->AddDevice(DevicePtr(twin)));

    ASSERT_EQ(ChildCount(*controller), 1u);
    EXPECT_EQ(Pairs(*first), (std::vector<std::pair<int, int>>{{9, 1}, {3, 0}}));
    EXPECT_EQ(first->GetSEP().get(), otherSep.get());
    EXPECT_EQ(Texts(first->GetDriveAddresses()), (std::vector<std::string>{"kept drive", "added drive"}));
    EXPECT_EQ(first->GetKey(), "ENC");
    EXPECT_EQ(first->GetAttributeText(ATTR_NAME_BOX_INDEX), "2");
    EXPECT_EQ(first->GetAttributeText(ATTR_NAME_UNIQUE_ID), "AC:X,SE:ENC");
}

// The twin's values are taken even when they are empty: the drive list empties, and the processor
// becomes null because the twin has none.
TEST(StorageEnclosure, RediscoveryWithAnEmptyDriveListEmptiesIt) {
    DevicePtr controller = Controller::Create("X");
    auto* first = new StorageEnclosure(1, "", "ENC");
    first->SetDriveAddresses(TextList({"drive"}));
    Attach(controller, first);
    EXPECT_FALSE(controller->AddDevice(DevicePtr(new StorageEnclosure(1, "", "ENC"))));
    EXPECT_TRUE(Texts(first->GetDriveAddresses()).empty());
    EXPECT_FALSE(first->GetSEP());
}

// The clone carries the key, bus map, drive addresses and attributes, including the id. Its
// processor pointer is the same SEP object as the source's. It has no parent and none of the
// source's children, such as the drive cage attached here.
TEST(StorageEnclosure, CloneCarriesKeyListsProcessorAndAttributesButNoChildren) {
    DevicePtr controller = Controller::Create("X");
    DevicePtr sep(new SEP(SepAddress("385"), 0, ""));
    auto* enclosure = new StorageEnclosure(4, "SN", "ENC");
    enclosure->AddBusEntry(StorageEnclosure::BusEntry(2, 1));
    enclosure->SetSEP(sep);
    enclosure->SetDriveAddresses(TextList({"drive"}));
    DevicePtr attached = Attach(controller, enclosure);
    Attach(attached, new DriveCage(2, 1, "1I", MapOf<PhysicalDriveMap>({0})));

    DevicePtr copy = attached->Clone();
    auto* cloned = dynamic_cast<StorageEnclosure*>(copy.get());
    ASSERT_NE(cloned, nullptr);
    EXPECT_EQ(cloned->GetKey(), "ENC");
    EXPECT_EQ(Pairs(*cloned), (std::vector<std::pair<int, int>>{{2, 1}}));
    EXPECT_EQ(cloned->GetSEP().get(), sep.get());
    EXPECT_EQ(Texts(cloned->GetDriveAddresses()), (std::vector<std::string>{"drive"}));
    EXPECT_EQ(cloned->GetAttributeText(ATTR_NAME_BOX), "4");
    EXPECT_EQ(cloned->GetAttributeText(ATTR_NAME_UNIQUE_ID), "AC:X,SE:ENC");
    EXPECT_FALSE(cloned->HasParent());
    EXPECT_EQ(ChildCount(*cloned), 0u);
}

TEST(DriveCage, PublishesTypeAndPortAndKeepsItsPositionAndMap) {
    // The first argument is the bus index and the second the cage index; the map keeps the set
    // bits 0, 9 and 127 and reports size 16.
    DriveCage cage(1, 2, "2I", MapOf<PhysicalDriveMap>({0, 9, 127}));
    EXPECT_EQ(cage.GetAttributeText(ATTR_NAME_TYPE), ATTR_VALUE_TYPE_DRIVE_CAGE);
    EXPECT_EQ(cage.GetAttributeText(ATTR_NAME_PORT), "2I");
    EXPECT_EQ(cage.GetBusIndex(), 1);
    EXPECT_EQ(cage.GetCageIndex(), 2);
    const PhysicalDriveMap& map = cage.GetPhysicalDriveMap();
    EXPECT_EQ(map.GetSize(), 16u);
    EXPECT_TRUE(map.IsBitSet(0));
    EXPECT_TRUE(map.IsBitSet(9));
    EXPECT_TRUE(map.IsBitSet(127));
    EXPECT_FALSE(map.IsBitSet(1));
}

// The twin is refused, but its drive map replaces the existing map whole: size 32 with only bit 5
// set, so bit 0, set before, is now clear.
TEST(DriveCage, RediscoveryTakesTheTwinsDriveMap) {
    DevicePtr controller = Controller::Create("X");
    auto* cage = new DriveCage(1, 0, "1I", MapOf<PhysicalDriveMap>({0, 1}));
    Attach(controller, cage);
    EXPECT_FALSE(controller->AddDevice(DevicePtr(new DriveCage(1, 0, "1I", MapOf<PhysicalDriveMap>({5}, 32, 256)))));
    ASSERT_EQ(ChildCount(*controller), 1u);
    const PhysicalDriveMap& map = cage->GetPhysicalDriveMap();
    EXPECT_EQ(map.GetSize(), 32u);
    EXPECT_FALSE(map.IsBitSet(0));
    EXPECT_TRUE(map.IsBitSet(5));
}

// Identity compares bus index, cage index and port separately, so cages (1, 11) and (11, 1) are
// two children. The id writes them one after another after "DC:", so both read "111I".
TEST(DriveCage, IdJoinsIndexesAndPortWithoutSeparatorWhileIdentityKeepsThemApart) {
    DevicePtr controller = Controller::Create("X");
    DevicePtr a = Attach(controller, new DriveCage(1, 11, "I", MapOf<PhysicalDriveMap>({})));
    DevicePtr b = Attach(controller, new DriveCage(11, 1, "I", MapOf<PhysicalDriveMap>({})));
    EXPECT_EQ(ChildCount(*controller), 2u);
    EXPECT_FALSE(a->IsSameDevice(b));
    // What hosts read: the two cages share one id.
    EXPECT_EQ(a->GetUniqueId(), "AC:X,DC:111I");
    EXPECT_EQ(b->GetUniqueId(), "AC:X,DC:111I");
}

// The device number is parsed from the address each time: "385" gives 385 and the text "385", an
// empty field gives 0 and "0", and GetDeviceAddress returns the address as given.
TEST(SEP, DeviceNumberComesFromTheAddressOnEveryCall) {
    SEP sep(SepAddress("385"), 0, "");
    EXPECT_EQ(sep.GetAttributeText(ATTR_NAME_TYPE), ATTR_VALUE_TYPE_SEP);
    EXPECT_EQ(sep.GetDeviceNumber(), 385);
    EXPECT_EQ(sep.GetAttributeText(ATTR_NAME_DEVICE_NUMBER), "385");
    EXPECT_EQ(sep.GetDeviceAddress(), SepAddress("385"));

    SEP unnumbered(SepAddress(""), 0, "");
    EXPECT_EQ(unnumbered.GetDeviceNumber(), 0);
    EXPECT_EQ(unnumbered.GetAttributeText(ATTR_NAME_DEVICE_NUMBER), "0");

    // A temporary processor built from an address alone: no parent, no id.
    SEP lone(SepAddress("12"), 0, "");
    EXPECT_EQ(lone.GetUniqueId(), "");
}

TEST(SEP, CloneKeepsAddressKeyFlagAndKey) {
    DevicePtr controller = Controller::Create("X");
    // With the key flag set to 1, the id uses the key "5000C5" rather than device number 385.
    DevicePtr sep = Attach(controller, new SEP(SepAddress("385"), 1, "5000C5"));
    DevicePtr copy = sep->Clone();
    auto* cloned = dynamic_cast<SEP*>(copy.get());
    ASSERT_NE(cloned, nullptr);
    EXPECT_EQ(cloned->GetDeviceAddress(), SepAddress("385"));
    EXPECT_EQ(cloned->GetDeviceNumber(), 385);
    EXPECT_TRUE(cloned->IsSameDevice(sep));
    // Without parent the clone answers the id its source published.
    EXPECT_EQ(cloned->GetUniqueId(), "AC:X,S:5000C5");
}

// Each row gives two devices and whether IsSameDevice must hold. Enclosures match on key alone,
// whatever their box and serial number. Cages match on bus index, cage index and port, not on the
// drive map. Processors match on base id and protocol address, ignoring device number, key flag
// and key. Devices of different classes never match in these rows.
TEST(EnclosureClasses, SameDeviceTests) {
    auto make = [](Core::Device* device) { return DevicePtr(device); };
    const PhysicalDriveMap map = MapOf<PhysicalDriveMap>({});
    ExpectSameDevice({
        {"enclosures with one key", make(new StorageEnclosure(1, "A", "K")), make(new StorageEnclosure(2, "B", "K")),
         true},
        {"enclosures with two keys", make(new StorageEnclosure(1, "A", "K")), make(new StorageEnclosure(1, "A", "L")),
         false},
        {"an enclosure and a cage", make(new StorageEnclosure(1, "", "")), make(new DriveCage(0, 0, "", map)), false},
        {"cages at one position", make(new DriveCage(1, 0, "1I", map)),
         make(new DriveCage(1, 0, "1I", MapOf<PhysicalDriveMap>({3}))), true},
        {"cages with two ports", make(new DriveCage(1, 0, "1I", map)), make(new DriveCage(1, 0, "2I", map)), false},
        {"cages with two bus indexes", make(new DriveCage(1, 0, "1I", map)), make(new DriveCage(2, 0, "1I", map)),
         false},
        {"cages with two cage indexes", make(new DriveCage(1, 0, "1I", map)), make(new DriveCage(1, 1, "1I", map)),
         false},
        {"processors differing outside base id and protocol address",
         make(new SEP(SepAddress("385"), 0, "")), make(new SEP(SepAddress("386"), 1, "other")), true},
        {"processors at two protocol addresses", make(new SEP(SepAddress("385"), 0, "")),
         make(new SEP(SepAddress("385", "CISS:0000008002000000"), 0, "")), false},
        {"a processor and an enclosure", make(new SEP(SepAddress("385"), 0, "")),
         make(new StorageEnclosure(1, "", "")), false},
    });
}

// Ids start with the nearest controller's or adapter's id: "SE:" plus the key for an enclosure,
// and "DC:" plus bus index, cage index and port for a cage, so (1, 0, "1I") gives "101I". A
// processor uses its device number when the key flag is 0 and its key when the flag is 1, even an
// empty key. An empty device number gives "S:0", and a plain device in between does not change the
// prefix.
TEST(EnclosureClasses, UniqueIdsNestInTheControllersId) {
    DevicePtr controller = Controller::Create("X");
    DevicePtr enclosure = Attach(controller, new StorageEnclosure(1, "", "ABC123"));
    DevicePtr cage = Attach(enclosure, new DriveCage(1, 0, "1I", MapOf<PhysicalDriveMap>({})));
    DevicePtr between = Attach(controller, new Other("o"));
    DevicePtr adapter = Adapter::Create("7");

    EXPECT_EQ(enclosure->GetUniqueId(), "AC:X,SE:ABC123");
    EXPECT_EQ(cage->GetAttributeText(ATTR_NAME_UNIQUE_ID), "AC:X,DC:101I");
    ExpectIdsOnceAttached({
        {"enclosure below an adapter", adapter, new StorageEnclosure(0, "", "E2"), "HBA:7,SE:E2"},
        {"cage below an enclosure takes the controller's id", enclosure,
         new DriveCage(2, 1, "2E", MapOf<PhysicalDriveMap>({})), "AC:X,DC:212E"},
        {"processor by device number", controller, new SEP(SepAddress("385"), 0, "ignored"), "AC:X,S:385"},
        {"processor by key", enclosure, new SEP(SepAddress("385"), 1, "5000C5"), "AC:X,S:5000C5"},
        {"processor by an empty key", adapter, new SEP(SepAddress("385"), 1, ""), "HBA:7,S:"},
        {"processor without device number", between, new SEP(SepAddress(""), 0, ""), "AC:X,S:0"},
    });
}

TEST(EnclosureClasses, DetachedDevicesAnswerTheIdTheyLastCarried) {
    DevicePtr root = velktest::TestRoot<OtherTag>::Create("r");
    DevicePtr controller = Attach(root, new velktest::TestDevice<ControllerTag>("X"));
    DevicePtr enclosure = Attach(controller, new StorageEnclosure(1, "", "ENC"));
    DevicePtr cage = Attach(enclosure, new DriveCage(1, 0, "1I", MapOf<PhysicalDriveMap>({})));
    DevicePtr sep = Attach(enclosure, new SEP(SepAddress("385"), 0, ""));
    const std::string controllerId = controller->GetUniqueId();

    // Removing the controller from the root detaches the whole subtree below it.
    root->RemoveDevice(controller);
    for (const DevicePtr& device : {enclosure, cage, sep}) {
        const std::string last = device->GetAttributeText(ATTR_NAME_UNIQUE_ID);
        // rfind starting at position 0 can only match there, so this checks that the last id
        // begins with the controller's id and a comma.
        EXPECT_EQ(last.rfind(controllerId + ",", 0), 0u) << last;
        EXPECT_EQ(device->GetUniqueId(), last);
        Core::OperationReturn result = device->PerformOperation(Probe());
        EXPECT_EQ(result.GetAttributeText(ATTR_NAME_UNIQUE_ID), last);
        // A detached device answers an operation with the deleted status but still reports its
        // last id.
        EXPECT_EQ(result.GetAttributeText(ATTR_NAME_STATUS), ATTR_VALUE_STATUS_DEVICE_DELETED);
    }

    // A device that never carried an id has none to give.
    StorageEnclosure lone(1, "", "ENC");
    EXPECT_EQ(lone.GetUniqueId(), "");
}


using EnclosureProcessorRoute = systemtest::ExampleMachine;

// In the example machine, a SEP addressed through the RAID controller's node and its own protocol
// address is sent a standard inquiry through its SCSIDevice base.
TEST_F(EnclosureProcessorRoute, ScsiCommandsReachTheProcessorAtItsOwnAddress) {
    namespace example = systemtest::example;
    SEP sep(example::on("\\\\.\\Scsi1:", "0", "CISS:0000000000000301", example::kRaidController, "SEP"), 0, "");
    uint8_t reply[ReportStandardInquiry::kLength] = {};
    ReportStandardInquiry inquiry(reply);
    ASSERT_TRUE(inquiry.Send(static_cast<SCSIDevice&>(sep)));
    // In the standard inquiry layout the product identification starts at byte 16; the first ten
    // bytes are compared.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(reply + 16), 10), "SIMSEP 12G");
}

}  // namespace
