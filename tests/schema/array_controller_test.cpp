// The array controller: RAID capabilities from the simulated controller's
// identify and feature-page replies, the feature-page walk, the order of its
// children, its refresh, and the priority and model texts.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "simulated_controller.h"
#include "velk/commands/ControllerCommandTemplates.h"
#include "velk/commands/ControllerCommandTraits.h"
#include "velk/schema/ArrayController.h"
#include "velk/schema/ModRoot.h"
#include "velk/schema/SchemaAttributes.h"

namespace {

using Attribute = Common::pair<std::string, Core::AttributeValue>;
using DevicePtr = Common::shared_ptr<Core::Device>;
using Schema::ArrayController;

// The four capability answers of one controller, gathered so that a single EXPECT_EQ compares them
// all; the defaulted == compares them field by field.
struct Flags {
    bool parity, raid5, tripleMirror, reported;
    bool operator==(const Flags&) const = default;
};

// Reads the getters in the field order of Flags (parity, RAID 5, triple mirror, reported), so
// brace-initialised expectations below must keep that order.
Flags FlagsOf(const ArrayController& controller) {
    return {controller.IsParityRaidAllowed(), controller.IsRaid5Supported(), controller.IsTripleMirrorSupported(),
            controller.AreRaidFeaturesReported()};
}

// TearDown resets the simulated machine after every test, so the controller settings one test
// installs do not carry into the next.
class ArrayControllerOnMachine : public ::testing::Test {
protected:
    void TearDown() override { plat::test::resetMachine(); }

    // A controller built on the simulated one, its flags set from what the
    // controller answers to identify and (when asked for) feature pages.
    static Flags FlagsFrom(const sim::CissControllerSettings& settings, bool requestPages) {
        // Installs a simulated controller with these settings and returns the address the
        // ArrayController is built on.
        const std::string address = schematest::MachineWithController(settings);
        ArrayController controller(address, 32, 128, "KEY");
        SenseControllerCommand<IdentifyControllerTrait> identify;
        EXPECT_TRUE(identify.Send(controller));
        // The pages command is built even when it is not sent, so its buffer can still be passed
        // below; requestPages tells SetRaidSupportFlags whether to read it.
        SenseControllerCommand<SenseFeaturePagesTrait> pages;
        if (requestPages) {
            EXPECT_TRUE(pages.Send(controller));
        }
        // Both replies must already be filled, since the flags are derived from their buffers and
        // not from the controller.
        ArrayController::SetRaidSupportFlags(controller, identify.GetBuffer(), pages.GetBuffer(), requestPages);
        return FlagsOf(controller);
    }
};

// With pages requested, parity stays true although noParityRaid is set, so the identify data is
// not what decides; RAID 5 and triple mirror follow the page, and with no page they keep a fresh
// controller's false.
TEST_F(ArrayControllerOnMachine, CapabilitiesComeFromTheFeaturePageWhenRequested) {
    struct Case {
        const char* what;
        std::optional<sim::CissControllerSettings::RaidFeaturePage> page;
        Flags expected;
    };
    const Case cases[] = {
        {"RAID 5 and triple mirror", sim::CissControllerSettings::RaidFeaturePage{true, true}, {true, true, true, true}},
        {"neither", sim::CissControllerSettings::RaidFeaturePage{false, false}, {true, false, false, true}},
        {"page absent: the new controller's values stay", std::nullopt, {true, false, false, true}},
    };
    for (const Case& c : cases) {
        sim::CissControllerSettings settings;
        settings.noParityRaid = true;  // the identify data is not consulted
        // Set opposite to the expected value, so a match proves the flag came from the feature
        // page and not from the identify data.
        settings.tripleMirror = !c.expected.tripleMirror;
        settings.raidFeaturePage = c.page;
        EXPECT_EQ(FlagsFrom(settings, true), c.expected) << c.what;
    }
}

// The simulated controller offers a page, but requestPages is false, so only identify counts:
// noParityRaid alone turns all three capabilities off, and clearing it with tripleMirror set turns
// all three on; with no mode set, reporting stays on.
TEST_F(ArrayControllerOnMachine, CapabilitiesComeFromTheIdentifyDataWithoutFeaturePages) {
    sim::CissControllerSettings settings;
    settings.raidFeaturePage = sim::CissControllerSettings::RaidFeaturePage{true, true};  // not asked for
    settings.noParityRaid = true;
    EXPECT_EQ(FlagsFrom(settings, false), (Flags{false, false, false, true}));
    settings.noParityRaid = false;
    settings.tripleMirror = true;
    EXPECT_EQ(FlagsFrom(settings, false), (Flags{true, true, true, true}));
}

// Per the table, an absent mode and modes 0 and 2 leave feature reporting on, while modes 1, 3 and
// 4 turn it off.
TEST_F(ArrayControllerOnMachine, AControllerModeOtherThanRaidStopsFeatureReporting) {
    struct Case {
        std::optional<uint8_t> mode;
        bool reported;
    };
    const Case cases[] = {{std::nullopt, true}, {0, true}, {1, false}, {2, true}, {3, false}, {4, false}};
    for (const Case& c : cases) {
        sim::CissControllerSettings settings;
        settings.controllerMode = c.mode;
        // An absent mode prints as -1 in the failure message.
        EXPECT_EQ(FlagsFrom(settings, false).reported, c.reported) << "mode " << (c.mode ? int(*c.mode) : -1);
    }
}

// An identify reply with the capability word, the identify length and the mode byte.
ArrayController::IdentifyReply Identify(uint32_t word184, uint32_t length240, uint8_t mode) {
    // Starts from a value-initialised, all-zero structure; memcpy writes both words in host byte
    // order.
    ArrayController::IdentifyReply identify(_IDENTIFY_CONTROLLER{});
    std::memcpy(identify.bytes() + 184, &word184, 4);
    std::memcpy(identify.bytes() + 240, &length240, 4);
    identify.bytes()[292] = mode;
    return identify;
}

// Bit 20 of the word at offset 184 marks the field, and the length must reach past offset 292: 293
// covers byte 292, 292 stops just short, and a zero word fails even with length 1024. Mode 1 stops
// reporting, so reporting is the inverse of the field being present.
TEST(ArrayControllerIdentify, TheModeByteCountsOnlyWhenMarkedAndInsideTheData) {
    ArrayController controller("", 32, 128, "KEY");
    // Never read, because requestPages is false in every call here.
    const ArrayController::FeaturePagesReply none;
    struct Case {
        uint32_t word184, length240;
        bool hasField;
    };
    const Case cases[] = {{1u << 20, 293, true}, {1u << 20, 292, false}, {0, 1024, false}};
    for (const Case& c : cases) {
        EXPECT_EQ(ArrayController::HasControllerModeField(Identify(c.word184, c.length240, 1)), c.hasField);
        ArrayController::SetRaidSupportFlags(controller, Identify(c.word184, c.length240, 1), none, false);
        EXPECT_EQ(controller.AreRaidFeaturesReported(), !c.hasField);
    }
    // A default-constructed reply reports no mode field.
    EXPECT_FALSE(ArrayController::HasControllerModeField(ArrayController::IdentifyReply()));
    // A reply too short for the fields reads them as zero.
    ArrayController::SetRaidSupportFlags(controller, ArrayController::IdentifyReply::ZeroFilled(100), none, false);
    // All zeros in 100 bytes: parity and RAID 5 come out allowed, triple mirror does not, and with
    // no mode field the features stay reported.
    EXPECT_EQ(FlagsOf(controller), (Flags{true, true, false, true}));
}

// Bytes past the supplied vector stay zero, and a vector longer than size is cut at size.
ArrayController::FeaturePagesReply Pages(const std::vector<uint8_t>& bytes, size_t size = 512) {
    ArrayController::FeaturePagesReply reply = ArrayController::FeaturePagesReply::ZeroFilled(size);
    std::memcpy(reply.bytes(), bytes.data(), std::min(bytes.size(), size));
    return reply;
}

// Layout used here: bytes 2 and 3 hold the total length counted from byte 0, and each page has a
// 4-byte header (page, subpage, two-byte data length) followed by its data. Totals 0 through 3 do
// not even cover the reply header, so the page at offset 4 is never reached.
TEST(ArrayControllerFeaturePages, TheWalkStaysInsideTheTotalLengthAndTheBuffer) {
    for (uint8_t total : {0, 1, 2, 3}) {
        EXPECT_EQ(ArrayController::FindFeaturePage(Pages({0, 0, total, 0, 2, 1, 0, 0}), 2, 1), nullptr)
            << "total length " << int(total);
    }
    EXPECT_EQ(ArrayController::FindFeaturePage(ArrayController::FeaturePagesReply(), 2, 1), nullptr);

    // Page 1/0 with 2 data bytes, then page 2/1 with 1.
    const std::vector<uint8_t> two = {0, 0, 15, 0, 1, 0, 2, 0, 0xAA, 0xBB, 2, 1, 1, 0, 0xCC};
    const ArrayController::FeaturePagesReply reply = Pages(two);
    // The result points at the page header, not its data: page 1/0 sits at 4, and its 4-byte
    // header plus 2 data bytes put page 2/1 at 10, ending exactly at the total of 15.
    EXPECT_EQ(ArrayController::FindFeaturePage(reply, 1, 0), reply.bytes() + 4);
    EXPECT_EQ(ArrayController::FindFeaturePage(reply, 2, 1), reply.bytes() + 10);
    EXPECT_EQ(ArrayController::FindFeaturePage(reply, 2, 0), nullptr) << "the subpage counts";

    std::vector<uint8_t> shortTotal = two;
    // The header at 10 needs bytes 10 to 13, ending at 14, which is past 13.
    shortTotal[2] = 13;  // the second header does not fit
    EXPECT_EQ(ArrayController::FindFeaturePage(Pages(shortTotal), 2, 1), nullptr);

    std::vector<uint8_t> pastBuffer = two;
    pastBuffer[2] = 0xFF;
    pastBuffer[3] = 0xFF;
    // The total is 0xFFFF, but the buffer has only 12 bytes, so the header at 10 (ending at 14) is
    // out of reach.
    EXPECT_EQ(ArrayController::FindFeaturePage(Pages(pastBuffer, 12), 2, 1), nullptr)
        << "a total length beyond the buffer ends the walk at the buffer";
    // Raises the first page's data length to 240, so the next page would start at 4 + 4 + 240 =
    // 248, far past the 15-byte reply.
    pastBuffer[6] = 0xF0;  // the first page claims more than the reply holds
    EXPECT_EQ(ArrayController::FindFeaturePage(Pages(pastBuffer, 15), 2, 1), nullptr);
}

TEST(ArrayControllerFeaturePages, APageCutShortGivesOnlyTheBitsItCarries) {
    // Page 2/1's data runs from offset 8 through 12; the 0x08 at offset 12 lies inside it, while
    // the 0x04 at offset 13 lies past both the data length and the total of 13, so RAID 5 comes on
    // and triple mirror stays off.
    ArrayController controller("", 32, 128, "KEY");
    // Page 2/1 whose data length (5) stops before data byte 5.
    const ArrayController::FeaturePagesReply reply = Pages({0, 0, 13, 0, 2, 1, 5, 0, 0, 0, 0, 0, 0x08, 0x04}, 14);
    // The identify data has no mode field, which keeps reporting on.
    ArrayController::SetRaidSupportFlags(controller, Identify(0, 0, 0), reply, true);
    EXPECT_EQ(FlagsOf(controller), (Flags{true, true, false, true}));
}

// Its attributes are cleared and replaced by only a type and a name, so whatever orders the
// children sees nothing but that type.
DevicePtr Child(const char* type, const std::string& name) {
    DevicePtr child(new ArrayController("", 32, 128, name));
    child->ClearAttributes();
    child->AddAttribute(Attribute(ATTR_NAME_TYPE, type));
    child->AddAttribute(Attribute(ATTR_NAME_CONTROLLER_NAME, name));
    return child;
}

std::vector<std::string> ChildNames(Core::Device& device) {
    std::vector<std::string> names;
    // Names are collected in the parent's iteration order, which is what the ordering test
    // compares.
    for (auto it = device.BeginChildren(); it != device.EndChildren(); ++it) {
        names.push_back((*it)->GetAttributeText(ATTR_NAME_CONTROLLER_NAME));
    }
    return names;
}

// Non-array children keep their arrival order (P1, E1, P2), and arrays follow in theirs (A1, A2),
// whatever order the types arrive in.
TEST(ArrayControllerChildren, ArraysComeLastInTheirOrderOfArrival) {
    DevicePtr root = (new Schema::ModRoot())->GetSharedThis();
    DevicePtr controller(new ArrayController("", 32, 128, "KEY"));
    ASSERT_TRUE(root->AddDevice(controller));
    for (const auto& [type, name] : std::vector<std::pair<const char*, std::string>>{
             {ATTR_VALUE_TYPE_ARRAY, "A1"},
             {ATTR_VALUE_TYPE_PHYSICAL_DRIVE, "P1"},
             {ATTR_VALUE_TYPE_ARRAY, "A2"},
             {ATTR_VALUE_TYPE_STORAGE_ENCLOSURE, "E1"},
             {ATTR_VALUE_TYPE_PHYSICAL_DRIVE, "P2"}}) {
        EXPECT_TRUE(controller->AddDevice(Child(type, name)));
    }
    EXPECT_EQ(ChildNames(*controller), (std::vector<std::string>{"P1", "E1", "P2", "A1", "A2"}));

    // A controller with no parent and no children takes a first child too.
    DevicePtr empty(new ArrayController("", 32, 128, "OTHER"));
    EXPECT_TRUE(empty->AddChild(Child(ATTR_VALUE_TYPE_PHYSICAL_DRIVE, "P")));
    EXPECT_EQ(ChildNames(*empty), (std::vector<std::string>{"P"}));
}

// The fresh controller has the same key, so AddDevice returns false and refreshes the held one in
// place: its identify word plus mode 4 turns every flag off, and its cache size, powerless support
// and attributes take over.
TEST(ArrayControllerRefresh, TheTwinsCapabilitiesAndAttributesReplaceTheOld) {
    DevicePtr root = (new Schema::ModRoot())->GetSharedThis();
    ArrayController* existing = new ArrayController("", 32, 128, "KEY");
    DevicePtr held(existing);
    // This serial number disappears, because a refresh replaces the attribute set instead of
    // merging it, leaving only firmware version, type and unique id.
    existing->AddAttribute(Attribute(ATTR_NAME_SERIAL_NUMBER, "OLD"));
    ASSERT_TRUE(root->AddDevice(held));

    ArrayController* fresh = new ArrayController("", 32, 128, "KEY");
    ArrayController::SetRaidSupportFlags(*fresh, Identify((1u << 20) | 1u, 1024, 4),
                                         ArrayController::FeaturePagesReply(), false);
    fresh->SetTransformationCacheSize(4096);
    fresh->SetPowerlessTransformationSupported(true);
    fresh->AddAttribute(Attribute(ATTR_NAME_FIRMWARE_VERSION, "2.60"));
    EXPECT_FALSE(root->AddDevice(DevicePtr(fresh)));

    EXPECT_EQ(FlagsOf(*existing), (Flags{false, false, false, false}));
    EXPECT_EQ(existing->GetTransformationCacheSize(), 4096u);
    // A cache size of 4096 taken from the twin comes with HasTransformationCache reporting true.
    EXPECT_TRUE(existing->HasTransformationCache());
    EXPECT_TRUE(existing->IsPowerlessTransformationSupported());
    std::vector<std::string> names;
    for (auto it = existing->BeginAttributes(); it != existing->EndAttributes(); ++it) names.push_back(it->first);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{ATTR_NAME_FIRMWARE_VERSION, ATTR_NAME_TYPE, ATTR_NAME_UNIQUE_ID}));
    // A different key is never the same controller.
    EXPECT_FALSE(existing->IsSameDevice(DevicePtr(new ArrayController("", 32, 128, "OTHER"))));

    // The clone carries the refreshed flags, cache size and powerless support, plus the 128 given
    // at construction as the maximum number of physical drives.
    DevicePtr clone = existing->Clone();
    const ArrayController& copy = static_cast<const ArrayController&>(*clone);
    EXPECT_EQ(FlagsOf(copy), FlagsOf(*existing));
    EXPECT_EQ(copy.GetTransformationCacheSize(), 4096u);
    EXPECT_TRUE(copy.IsPowerlessTransformationSupported());
    EXPECT_EQ(static_cast<ArrayController&>(*clone).GetMaxPhysicalDrives(), 128);
}

// Rebuild, not rapid: a zero count gives medium whatever the priority, otherwise 0 is low, 1
// through 117 medium and 118 or more high. Rapid: a zero count gives rapid high, otherwise 64 is
// low, 65 high, 68 and 72 medium, 76 medium-high, and 100 and 255 high.
TEST(ArrayControllerTexts, PriorityTexts) {
    struct Case {
        bool rapid;
        uint16_t count;
        uint8_t priority;
        const char* rebuild;
    };
    const Case cases[] = {
        {false, 0, 200, ATTR_VALUE_REBUILD_PRIORITY_MEDIUM},    {false, 1, 0, ATTR_VALUE_REBUILD_PRIORITY_LOW},
        {false, 1, 117, ATTR_VALUE_REBUILD_PRIORITY_MEDIUM},    {false, 1, 118, ATTR_VALUE_REBUILD_PRIORITY_HIGH},
        {true, 0, 0, ATTR_VALUE_REBUILD_PRIORITY_RAPID_HIGH},   {true, 1, 64, ATTR_VALUE_REBUILD_PRIORITY_RAPID_LOW},
        {true, 1, 65, ATTR_VALUE_REBUILD_PRIORITY_RAPID_HIGH},  {true, 1, 68, ATTR_VALUE_REBUILD_PRIORITY_RAPID_MEDIUM},
        {true, 1, 72, ATTR_VALUE_REBUILD_PRIORITY_RAPID_MEDIUM}, {true, 1, 76, ATTR_VALUE_REBUILD_PRIORITY_RAPID_MEDIUM_HIGH},
        {true, 1, 100, ATTR_VALUE_REBUILD_PRIORITY_RAPID_HIGH}, {true, 1, 255, ATTR_VALUE_REBUILD_PRIORITY_RAPID_HIGH},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ArrayController::RebuildPriorityText(c.rapid, &c.count, &c.priority), c.rebuild)
            << c.rapid << " " << c.count << " " << int(c.priority);
    }
    struct Expand {
        uint16_t count;
        uint8_t priority;
        const char* text;
    };
    // Expand: a zero count gives medium, otherwise 0 is low, 1 through 117 medium and 118 high.
    const Expand expands[] = {{0, 0, ATTR_VALUE_EXPAND_PRIORITY_MEDIUM},
                              {2, 0, ATTR_VALUE_EXPAND_PRIORITY_LOW},
                              {2, 1, ATTR_VALUE_EXPAND_PRIORITY_MEDIUM},
                              {2, 117, ATTR_VALUE_EXPAND_PRIORITY_MEDIUM},
                              {2, 118, ATTR_VALUE_EXPAND_PRIORITY_HIGH}};
    for (const Expand& e : expands) {
        EXPECT_EQ(ArrayController::ExpandPriorityText(&e.count, &e.priority), e.text) << int(e.priority);
    }
}

TEST(ArrayControllerTexts, I2CModelsAndControllerState) {
    DevicePtr controller(new ArrayController("", 32, 128, "KEY"));
    struct Case {
        const char* name;
        bool i2c;
    };
    // A name containing the first listed text counts even with a prefix or suffix, as do the 0C10
    // and 0C20 models; 0C30 and an empty name do not.
    const Case cases[] = {
        {"ATTR_VALUE_CONTROLLER_NAME_FENDRIC_8I", true}, {"X ATTR_VALUE_CONTROLLER_NAME_FENDRIC", true},
        {ATTR_VALUE_CONTROLLER_NAME_MODEL_0C10, true},   {ATTR_VALUE_CONTROLLER_NAME_MODEL_0C20, true},
        {ATTR_VALUE_CONTROLLER_NAME_MODEL_0C30, false},  {"", false},
    };
    for (const Case& c : cases) {
        // Each add overwrites the previous name, so every case is judged on its own name only.
        controller->AddAttribute(Attribute(ATTR_NAME_CONTROLLER_NAME, c.name));
        EXPECT_EQ(ArrayController::IsI2CInfoModel(controller), c.i2c) << c.name;
    }
    // A null device is no I2C model.
    EXPECT_FALSE(ArrayController::IsI2CInfoModel(DevicePtr()));

    static_cast<ArrayController&>(*controller).SetControllerStateNotOk("ATTR_VALUE_CONTROLLER_STATE_LOCKED_UP");
    // The later state overwrites the earlier, and either one sets the status to not OK.
    static_cast<ArrayController&>(*controller).SetControllerStateNotOk("ATTR_VALUE_CONTROLLER_STATE_OFFLINE");
    EXPECT_EQ(controller->GetAttributeText(ATTR_NAME_STATUS), ATTR_VALUE_STATUS_NOT_OK);
    EXPECT_EQ(controller->GetAttributeText(ATTR_NAME_CONTROLLER_STATE), "ATTR_VALUE_CONTROLLER_STATE_OFFLINE");
    // The unique id is "AC:" followed by the key given at construction.
    EXPECT_EQ(controller->GetUniqueId(), "AC:KEY");
}

}  // namespace
