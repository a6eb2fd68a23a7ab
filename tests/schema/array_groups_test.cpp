// Arrays, mirror groups, parity groups and remote volumes: their attributes,
// identity, refresh from a re-discovered twin, unique ids (detached devices
// included) and clones.

#include <gtest/gtest.h>

#include <vector>

#include "raid_tree_support.h"
#include "velk/schema/Array.h"
#include "velk/schema/LogicalDrive.h"
#include "velk/schema/MirrorGroup.h"
#include "velk/schema/ParityGroup.h"
#include "velk/schema/RemoteVolume.h"

namespace {

using namespace schematest;
using Schema::Array;
using Schema::MirrorGroup;
using Schema::ParityGroup;
using Schema::RemoteVolume;
using Bits = std::vector<size_t>;

// Defaults: logical drive 0, data drives 0 and 1, everything else empty, mode 0 and a limit of
// 128; each test overrides only what it checks.
struct ArrayShape {
    uint16_t number = 0;
    Bits logical = {0};
    Bits data = {0, 1};
    Bits transient = {};
    Bits spare = {};
    Bits activeSpare = {};
    Bits failed = {};
    int32_t mode = 0;
    uint8_t accelerated = 0;
    uint16_t physicalLimit = 128;
};

// Each number becomes an entry with address "CISS:LD" plus the number, in the order given.
Array::EntryList Entries(std::initializer_list<uint16_t> numbers) {
    Array::EntryList entries;
    for (uint16_t number : numbers) entries.push_back(_LogicalDriveEntry{"CISS:LD" + std::to_string(number), number});
    return entries;
}

// Every physical map is built with 32 and the shape's limit, so with a limit of 256, bits such as
// 200 and 255 fit.
DevicePtr NewArray(const ArrayShape& shape, const Array::EntryList& entries = Array::EntryList()) {
    const uint16_t p = shape.physicalLimit;
    return DevicePtr(new Array(shape.number, MapOf<LogicalDriveMap>(shape.logical),
                               MapOf<PhysicalDriveMap>(shape.data, 32, p),
                               MapOf<PhysicalDriveMap>(shape.transient, 32, p),
                               MapOf<PhysicalDriveMap>(shape.spare, 32, p),
                               MapOf<PhysicalDriveMap>(shape.activeSpare, 32, p),
                               MapOf<PhysicalDriveMap>(shape.failed, 32, p), entries, shape.mode, shape.accelerated));
}

Array& AsArray(const DevicePtr& device) { return static_cast<Array&>(*device); }

// Lists set bit indices in ascending order.
std::vector<size_t> BitsOf(const DriveMap& map) {
    std::vector<size_t> bits;
    for (size_t i = 0; i < map.GetBitCount(); ++i) {
        if (map.IsBitSet(i)) bits.push_back(i);
    }
    return bits;
}

// Keeps the list's order, so member-order checks can compare vectors.
std::vector<unsigned short> Members(const Common::list<unsigned short>& list) {
    return std::vector<unsigned short>(list.begin(), list.end());
}

// Mode 0 publishes dedicated and 1 publishes roaming; any other mode is still stored and returned
// but publishes no attribute.
TEST(Array, PublishesNumberAndOnlyTheTwoKnownRebuildModes) {
    struct Case {
        int32_t mode;
        const char* published;  // null: not published
    };
    const Case cases[] = {
        {0, ATTR_VALUE_SPARE_REBUILD_MODE_DEDICATED},
        {1, ATTR_VALUE_SPARE_REBUILD_MODE_ROAMING},
        {2, nullptr},
        {-1, nullptr},
    };
    for (const Case& c : cases) {
        ArrayShape shape;
        shape.number = 12;
        shape.mode = c.mode;
        DevicePtr array = NewArray(shape);
        EXPECT_EQ(array->GetAttributeText(ATTR_NAME_TYPE), ATTR_VALUE_TYPE_ARRAY);
        EXPECT_EQ(array->GetAttributeText(ATTR_NAME_ARRAY_NUMBER), "12");
        EXPECT_EQ(AsArray(array).GetSpareRebuildMode(), c.mode);
        if (c.published != nullptr) {
            EXPECT_EQ(array->GetAttributeText(ATTR_NAME_SPARE_REBUILD_MODE), c.published);
        } else {
            EXPECT_FALSE(array->HasAttribute(ATTR_NAME_SPARE_REBUILD_MODE)) << c.mode;
        }
    }
}

// The limit is raised to 256 so bits 200 and 255 fit; GetSize still reports 32.
TEST(Array, KeepsItsMapsEntriesAndFlags) {
    ArrayShape shape;
    shape.logical = {3, 31};
    shape.data = {0, 200};
    shape.transient = {7};
    shape.spare = {255};
    shape.failed = {200};
    shape.accelerated = 1;
    shape.physicalLimit = 256;
    DevicePtr array = NewArray(shape, Entries({3, 31}));
    const Array& a = AsArray(array);
    EXPECT_EQ(BitsOf(a.GetLogicalDriveMap()), std::vector<size_t>({3, 31}));
    EXPECT_EQ(BitsOf(a.GetDataDriveMap()), std::vector<size_t>({0, 200}));
    EXPECT_EQ(a.GetDataDriveMap().GetSize(), 32u);
    EXPECT_EQ(BitsOf(a.GetTransientDataDriveMap()), std::vector<size_t>({7}));
    EXPECT_EQ(BitsOf(a.GetSpareDriveMap()), std::vector<size_t>({255}));
    EXPECT_EQ(BitsOf(a.GetFailedDriveMap()), std::vector<size_t>({200}));
    EXPECT_EQ(a.IsAcceleratedIoPath(), 1);
    // A freshly built array is not skipped.
    EXPECT_EQ(a.IsSkipped(), 0);
    ASSERT_EQ(a.GetLogicalDriveEntries().size(), 2u);
    // Entries keep their given order, so the first entry is drive 3.
    EXPECT_EQ(a.GetLogicalDriveEntries().begin()->address, "CISS:LD3");
    EXPECT_EQ(a.GetLogicalDriveEntries().begin()->number, 3);
}

// Per the cases: equal data maps mean the same array whatever the logical drives; otherwise the
// logical maps must match and at least one data drive must be shared. Two empty data maps count as
// equal, while one empty side shares nothing.
TEST(Array, IdentityFollowsTheDataDrivesThenTheLogicalDrives) {
    struct Case {
        const char* what;
        Bits logicalOne, dataOne, logicalOther, dataOther;
        bool same;
    };
    const Case cases[] = {
        {"equal data drives, other logical drives", {0}, {0, 1}, {1, 2}, {0, 1}, true},
        {"same logical drives, one data drive shared", {0}, {0, 1}, {0}, {1, 2}, true},
        {"same logical drives, no data drive shared", {0}, {0, 1}, {0}, {2, 3}, false},
        {"both differ though the data drives overlap", {0}, {0, 1}, {1}, {1, 2}, false},
        {"no data drives on either side", {0}, {}, {5}, {}, true},
        {"same logical drives, no data drives on one", {0}, {0}, {0}, {}, false},
    };
    for (const Case& c : cases) {
        ArrayShape one;
        one.logical = c.logicalOne;
        one.data = c.dataOne;
        ArrayShape other;
        other.number = 9;
        other.logical = c.logicalOther;
        other.data = c.dataOther;
        EXPECT_EQ(NewArray(one)->IsSameDevice(NewArray(other)), c.same) << c.what;
    }
    // Maps of another size are never equal, but may still share a drive.
    ArrayShape wide;
    wide.physicalLimit = 256;
    EXPECT_TRUE(NewArray(ArrayShape())->IsSameDevice(NewArray(wide)));
    wide.data = {200};
    EXPECT_FALSE(NewArray(ArrayShape())->IsSameDevice(NewArray(wide)));
    EXPECT_FALSE(NewArray(wide)->IsSameDevice(NewArray(ArrayShape())));
    // An array-typed attribute on another class is not enough for an array.
    DevicePtr impostor(new Other("0"));
    impostor->AddAttribute(Attribute(ATTR_NAME_TYPE, ATTR_VALUE_TYPE_ARRAY));
    EXPECT_FALSE(NewArray(ArrayShape())->IsSameDevice(impostor));
}

TEST(Array, RediscoveredArrayTakesTheTwinsDataAndKeepsItsChildren) {
    DevicePtr controller = Controller::Create("5");
    ArrayShape first;
    first.number = 0;
    first.logical = {0, 1};
    first.data = {0, 1};
    first.spare = {4};
    first.mode = 1;
    DevicePtr array = Attach(controller, NewArray(first, Entries({0, 1})));
    DevicePtr drive = Attach(array, new Schema::LogicalDrive(1, "CISS:LD1"));
    array->AddAttribute(Attribute("READ_BY_AN_OPERATION", "kept"));
    // The id is the controller part, then "A:" and the array number.
    EXPECT_EQ(array->GetAttributeText(ATTR_NAME_UNIQUE_ID), "AC:5,A:0");

    // Array 0 went away: the same drives are now listed as array 2, one data
    // drive replaced, the spare gone, the mode unknown.
    ArrayShape second;
    second.number = 2;
    second.logical = {0, 1};
    second.data = {1, 6};
    second.failed = {6};
    second.mode = 7;
    second.accelerated = 1;
    // The number differs, but logical drives {0, 1} match and drive 1 is shared, so this counts as
    // the same array: AddDevice returns false and the held object is refreshed.
    EXPECT_FALSE(controller->AddDevice(NewArray(second, Entries({1}))));
    ASSERT_EQ(velktest::ChildKeys(*controller).size(), 1u);
    const Array& a = AsArray(array);
    EXPECT_EQ(BitsOf(a.GetDataDriveMap()), std::vector<size_t>({1, 6}));
    // Maps are replaced wholesale, so the spare drive is gone and the failed drive appears; mode 7
    // is stored even though it publishes no text.
    EXPECT_EQ(BitsOf(a.GetSpareDriveMap()), std::vector<size_t>());
    EXPECT_EQ(BitsOf(a.GetFailedDriveMap()), std::vector<size_t>({6}));
    EXPECT_EQ(a.GetSpareRebuildMode(), 7);
    EXPECT_EQ(a.IsAcceleratedIoPath(), 1);
    ASSERT_EQ(a.GetLogicalDriveEntries().size(), 1u);
    EXPECT_EQ(a.GetLogicalDriveEntries().begin()->number, 1);

    // Attributes are merged, not cleared: the new number, the old mode text
    // (the fresh one published none) and what a read put there all stay.
    EXPECT_EQ(array->GetAttributeText(ATTR_NAME_ARRAY_NUMBER), "2");
    EXPECT_EQ(array->GetAttributeText(ATTR_NAME_SPARE_REBUILD_MODE), ATTR_VALUE_SPARE_REBUILD_MODE_ROAMING);
    EXPECT_EQ(array->GetAttributeText("READ_BY_AN_OPERATION"), "kept");
    EXPECT_EQ(array->GetAttributeText(ATTR_NAME_UNIQUE_ID), "AC:5,A:2");
    // The logical drive stays a child of the same object, and its id carries no array part.
    EXPECT_EQ(velktest::ChildKeys(*array), std::vector<std::string>({"AC:5,LD:1"}));
    EXPECT_EQ(drive->GetParent().get(), array.get());
}

TEST(Array, CloneCopiesEveryField) {
    ArrayShape shape;
    shape.number = 4;
    shape.data = {2, 3};
    shape.transient = {9};
    shape.mode = 1;
    shape.accelerated = 1;
    DevicePtr array = NewArray(shape, Entries({5}));
    DevicePtr copy = array->Clone();
    ASSERT_TRUE(copy);
    const Array& c = AsArray(copy);
    EXPECT_EQ(BitsOf(c.GetDataDriveMap()), std::vector<size_t>({2, 3}));
    EXPECT_EQ(BitsOf(c.GetTransientDataDriveMap()), std::vector<size_t>({9}));
    // Compares buffer addresses: the clone has its own map bytes.
    EXPECT_NE(c.GetDataDriveMap().GetBytes(), AsArray(array).GetDataDriveMap().GetBytes()) << "a deep copy";
    EXPECT_EQ(c.GetSpareRebuildMode(), 1);
    EXPECT_EQ(c.IsAcceleratedIoPath(), 1);
    EXPECT_EQ(c.GetLogicalDriveEntries().size(), 1u);
    EXPECT_EQ(copy->GetAttributeText(ATTR_NAME_ARRAY_NUMBER), "4");
    // The clone still counts as the same array as its source.
    EXPECT_TRUE(copy->IsSameDevice(array));
}

// Mirror groups and parity groups differ only in their type, number name and tag.
struct GroupKind {
    const char* type;
    const char* numberName;
    const char* tag;
    // Builds a group of this kind from a number and members in the given order.
    DevicePtr (*make)(uint8_t, std::initializer_list<unsigned short>);
    // Reads the members back; the device must really be of the kind's class.
    const Common::list<unsigned short>& (*drives)(Core::Device&);
};

template <class Group>
DevicePtr MakeGroup(uint8_t number, std::initializer_list<unsigned short> members) {
    Common::list<unsigned short> list;
    for (unsigned short member : members) list.push_back(member);
    return DevicePtr(new Group(number, list));
}

// The static_cast is unchecked, so passing a device of another class here is undefined.
template <class Group>
const Common::list<unsigned short>& DrivesOf(Core::Device& device) {
    return static_cast<Group&>(device).GetDriveNumbers();
}

class Groups : public ::testing::TestWithParam<GroupKind> {};

TEST_P(Groups, PublishTypeAndNumberAndKeepTheirMembers) {
    const GroupKind& kind = GetParam();
    // The number is published as decimal text, and members keep their given order rather than
    // being sorted.
    DevicePtr group = kind.make(200, {4, 1, 9});
    EXPECT_EQ(group->GetAttributeText(ATTR_NAME_TYPE), kind.type);
    EXPECT_EQ(group->GetAttributeText(kind.numberName), "200");
    EXPECT_EQ(Members(kind.drives(*group)), std::vector<unsigned short>({4, 1, 9}));
}

// Only the number attribute decides: different members still match, a missing number on either
// side or on both never matches, and another class with the same type and number does match.
TEST_P(Groups, AreKnownByTheirNumberAttribute) {
    const GroupKind& kind = GetParam();
    DevicePtr group = kind.make(1, {0});
    EXPECT_TRUE(group->IsSameDevice(kind.make(1, {5, 6})));
    EXPECT_FALSE(group->IsSameDevice(kind.make(0, {0})));

    DevicePtr numberless = kind.make(1, {0});
    numberless->RemoveAttribute(kind.numberName);
    EXPECT_FALSE(group->IsSameDevice(numberless));
    DevicePtr alsoNumberless = kind.make(1, {0});
    alsoNumberless->RemoveAttribute(kind.numberName);
    EXPECT_FALSE(alsoNumberless->IsSameDevice(numberless)) << "lacking on both sides is no match";

    DevicePtr lookalike(new Other("1"));
    lookalike->AddAttribute(Attribute(ATTR_NAME_TYPE, kind.type));
    lookalike->AddAttribute(Attribute(kind.numberName, "1"));
    EXPECT_TRUE(group->IsSameDevice(lookalike)) << "the type attribute decides, not the class";
}

TEST_P(Groups, UniqueIdNestsInTheLogicalDrivesAndSurvivesDetaching) {
    const GroupKind& kind = GetParam();
    DevicePtr controller = Controller::Create("8");
    DevicePtr array = Attach(controller, NewArray(ArrayShape()));
    DevicePtr drive = Attach(array, new Schema::LogicalDrive(3, "CISS:LD3"));
    DevicePtr group = Attach(drive, kind.make(1, {0, 1}));
    // The array is left out of the path: controller, logical drive, then the kind's tag and the
    // number.
    const std::string id = std::string("AC:8,LD:3,") + kind.tag + ":1";
    EXPECT_EQ(group->GetAttributeText(ATTR_NAME_UNIQUE_ID), id);

    // After the logical drive leaves the array, the group reports no parent but keeps its id; a
    // probe reports it deleted under that id, and accepting the probe reports it unreachable.
    array->RemoveDevice(drive);
    ASSERT_FALSE(group->HasParent());
    EXPECT_EQ(group->GetUniqueId(), id);
    Core::OperationReturn result = group->PerformOperation(Probe());
    EXPECT_EQ(result.GetAttributeText(ATTR_NAME_STATUS), ATTR_VALUE_STATUS_DEVICE_DELETED);
    EXPECT_EQ(result.GetAttributeText(ATTR_NAME_UNIQUE_ID), id);
    EXPECT_EQ(group->AcceptOperation(*Probe()).GetAttributeText(ATTR_NAME_STATUS),
              ATTR_VALUE_STATUS_PERFORM_NOT_REACHABLE);
}

TEST_P(Groups, RediscoveryReplacesTheMembersInTheFreshOrder) {
    const GroupKind& kind = GetParam();
    DevicePtr controller = Controller::Create("8");
    DevicePtr array = Attach(controller, NewArray(ArrayShape()));
    DevicePtr drive = Attach(array, new Schema::LogicalDrive(0, "CISS:LD0"));
    DevicePtr group = Attach(drive, kind.make(0, {1, 2}));
    // The twin matches on number, so AddDevice returns false and the members are replaced in the
    // twin's order.
    EXPECT_FALSE(drive->AddDevice(kind.make(0, {9, 3, 5})));
    EXPECT_EQ(Members(kind.drives(*group)), std::vector<unsigned short>({9, 3, 5}));

    // A twin of another class (same type and number) changes nothing.
    DevicePtr lookalike(new Other("0"));
    lookalike->AddAttribute(Attribute(ATTR_NAME_TYPE, kind.type));
    lookalike->AddAttribute(Attribute(kind.numberName, "0"));
    // A twin of another class passes the identity check but leaves the members unchanged.
    group->Update(lookalike);
    EXPECT_EQ(Members(kind.drives(*group)), std::vector<unsigned short>({9, 3, 5}));

    DevicePtr copy = group->Clone();
    EXPECT_EQ(Members(kind.drives(*copy)), std::vector<unsigned short>({9, 3, 5}));
}

// Each kind's tag (MG or PG) names its instantiation.
INSTANTIATE_TEST_SUITE_P(
    MirrorAndParity, Groups,
    ::testing::Values(GroupKind{ATTR_VALUE_TYPE_MIRROR_GROUP, ATTR_NAME_MIRROR_GROUP_NUMBER, "MG",
                                &MakeGroup<MirrorGroup>, &DrivesOf<MirrorGroup>},
                      GroupKind{ATTR_VALUE_TYPE_PARITY_GROUP, ATTR_NAME_PARITY_GROUP_NUMBER, "PG",
                                &MakeGroup<ParityGroup>, &DrivesOf<ParityGroup>}),
    [](const ::testing::TestParamInfo<GroupKind>& info) { return std::string(info.param.tag); });

// The id is "RV:" plus the identifier (empty if absent), with ",V:" and the number only when a
// number attribute exists; an empty number still adds ",V:". A parent never adds a prefix, and
// detaching changes nothing.
TEST(RemoteVolume, UniqueIdIsBuiltFromItsAttributesAlone) {
    struct Case {
        const char* identifier;  // null: absent
        const char* number;      // null: absent
        const char* id;
    };
    const Case cases[] = {
        {"600508B1001C", "4", "RV:600508B1001C,V:4"},
        {nullptr, "4", "RV:,V:4"},
        {"600508B1001C", nullptr, "RV:600508B1001C"},
        {nullptr, nullptr, "RV:"},
        {"", "", "RV:,V:"},
    };
    for (const Case& c : cases) {
        DevicePtr volume(new RemoteVolume());
        EXPECT_EQ(volume->GetAttributeText(ATTR_NAME_TYPE), ATTR_VALUE_TYPE_REMOTE_VOLUME);
        if (c.identifier != nullptr) volume->AddAttribute(Attribute(ATTR_NAME_VOLUME_UNIQUE_IDENTIFIER, c.identifier));
        if (c.number != nullptr) volume->AddAttribute(Attribute(ATTR_NAME_VOLUME_NUMBER, c.number));
        EXPECT_EQ(volume->GetUniqueId(), c.id);

        DevicePtr controller = Controller::Create("1");
        Attach(controller, volume);
        EXPECT_EQ(volume->GetAttributeText(ATTR_NAME_UNIQUE_ID), c.id) << "no parent part";
        controller->RemoveDevice(volume);
        EXPECT_EQ(volume->GetUniqueId(), c.id);
    }
}

// Identifier and number must both match, and a device of another class is rejected even when its
// unique id attribute matches.
TEST(RemoteVolume, IsKnownByItsUniqueId) {
    auto make = [](const char* identifier, const char* number) {
        DevicePtr volume(new RemoteVolume());
        volume->AddAttribute(Attribute(ATTR_NAME_VOLUME_UNIQUE_IDENTIFIER, identifier));
        volume->AddAttribute(Attribute(ATTR_NAME_VOLUME_NUMBER, number));
        return volume;
    };
    DevicePtr volume = make("ABC", "1");
    EXPECT_TRUE(volume->IsSameDevice(make("ABC", "1")));
    EXPECT_FALSE(volume->IsSameDevice(make("ABC", "2")));
    EXPECT_FALSE(volume->IsSameDevice(make("ABD", "1")));
    DevicePtr lookalike(new Other("x"));
    lookalike->AddAttribute(Attribute(ATTR_NAME_UNIQUE_ID, "RV:ABC,V:1"));
    EXPECT_FALSE(volume->IsSameDevice(lookalike));

    DevicePtr controller = Controller::Create("1");
    Attach(controller, volume);
    volume->AddAttribute(Attribute("KEPT", "yes"));
    // The refresh returns false and keeps attributes added earlier, since nothing is cleared; the
    // clone rebuilds the same id.
    EXPECT_FALSE(controller->AddDevice(make("ABC", "1")));
    EXPECT_EQ(volume->GetAttributeText("KEPT"), "yes") << "nothing is cleared on refresh";
    EXPECT_EQ(volume->Clone()->GetAttributeText(ATTR_NAME_UNIQUE_ID), "RV:ABC,V:1");
}

}  // namespace
