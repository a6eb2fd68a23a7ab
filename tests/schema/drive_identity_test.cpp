// Identity values derived from a drive's or enclosure's attributes: the
// location hint, the nominal block count and the enclosure product id used
// for firmware matching.

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <set>
#include <thread>

#include "raid_tree_support.h"
#include "velk/commands/DriveLocationHint.h"
#include "velk/commands/EnclosureProductId.h"
#include "velk/commands/MarketingBlocks.h"
#include "velk/core/ProcessLocks.h"
#include "velk/operations/identity/EnclosureProductFamilies.h"
#include "velk/operations/identity/LocationHintController.h"

namespace {

using namespace schematest;

// Each call makes a generic device named "d1", "d2" and so on from a static counter that only
// grows, then adds every name/value pair as an attribute.
DevicePtr WithAttributes(std::initializer_list<std::pair<const char*, const char*>> attributes)
{
    static int devices = 0;
    DevicePtr device(new Other("d" + std::to_string(++devices)));
    for (const auto& [name, value] : attributes) device->AddAttribute(Attribute(name, value));
    return device;
}

// Only a controller whose name equals LocationHintControllerName gives a hint, and only for box
// "0" with bay exactly "6" (farthest from memory) or "7" (closest); bay "06", box "1", a missing
// box or bay, another model, an unnamed controller and a null controller all give the none value.
TEST(LocationHint, OnlyBox0Bays6And7OfTheOneControllerModel)
{
    DevicePtr model = WithAttributes({{ATTR_NAME_CONTROLLER_NAME, Operations::LocationHintControllerName}});
    DevicePtr other = WithAttributes({{ATTR_NAME_CONTROLLER_NAME, ATTR_VALUE_CONTROLLER_NAME_MODEL_0C10}});
    DevicePtr unnamed = WithAttributes({});
    const struct {
        DevicePtr controller;
        const char* box;  // null: absent
        const char* bay;
        const char* hint;
    } cases[] = {
        {model, "0", "6", ATTR_VALUE_LOCATION_HINT_FARTHEST_FROM_MEMORY},
        {model, "0", "7", ATTR_VALUE_LOCATION_HINT_CLOSEST_TO_MEMORY},
        {model, "0", "5", ATTR_VALUE_LOCATION_HINT_NONE},
        {model, "0", "06", ATTR_VALUE_LOCATION_HINT_NONE},
        {model, "1", "6", ATTR_VALUE_LOCATION_HINT_NONE},
        {model, nullptr, "6", ATTR_VALUE_LOCATION_HINT_NONE},
        {model, "0", nullptr, ATTR_VALUE_LOCATION_HINT_NONE},
        {other, "0", "6", ATTR_VALUE_LOCATION_HINT_NONE},
        {unnamed, "0", "7", ATTR_VALUE_LOCATION_HINT_NONE},
        {DevicePtr(), "0", "7", ATTR_VALUE_LOCATION_HINT_NONE},
    };
    // Each case gets a fresh drive, and box and bay are added only when given, so a null field
    // tests an absent attribute rather than an empty one.
    for (const auto& c : cases) {
        DevicePtr drive = WithAttributes({});
        if (c.box) drive->AddAttribute(Attribute(ATTR_NAME_BOX, c.box));
        if (c.bay) drive->AddAttribute(Attribute(ATTR_NAME_BAY, c.bay));
        EXPECT_EQ(GetPhysicalDriveLocationHint(c.controller, *drive), c.hint)
            << (c.box ? c.box : "-") << "/" << (c.bay ? c.bay : "-");
    }
}

// Omits the total-block or block-size attribute when its argument is null, then returns
// GetMarketingBlocks' text for the drive.
std::string Marketing(const char* blocks, const char* blockSize = nullptr)
{
    DevicePtr drive = WithAttributes({});
    if (blocks) drive->AddAttribute(Attribute(ATTR_NAME_TOTAL_BLOCKS, blocks));
    if (blockSize) drive->AddAttribute(Attribute(ATTR_NAME_BLOCK_SIZE, blockSize));
    return GetMarketingBlocks(*drive);
}

TEST(MarketingBlocks, KnownCountsComeFromTheTable)
{
    // Known native counts map straight to a nominal count; 644700 and 636508 both map to 675840.
    EXPECT_EQ(Marketing("1953525168"), "2147483648");
    EXPECT_EQ(Marketing("644700"), "675840");
    EXPECT_EQ(Marketing("636508"), "675840");
    EXPECT_EQ(Marketing("8371888"), "9017758");
    EXPECT_EQ(Marketing("7814037168"), "8589934592");
    // The table answers whatever the block size.
    EXPECT_EQ(Marketing("4110000", "4096"), "4404020");
    // The table's size is pinned, so adding or removing an entry fails this test.
    EXPECT_EQ(MarketingBlocksMap.size(), 33u);
    EXPECT_EQ(Marketing(nullptr), "");
}

// All cases fit this chain: bytes are shown in the largest decimal unit, cut to one decimal,
// turned back into blocks with binary units, truncated, cut down to a multiple of ten and raised
// by ten. For example 20 x 512 = 10240 bytes = 10.2 kB, and 10.2 x 1024 / 512 = 20.4, which gives
// 20, then 30.
TEST(MarketingBlocks, OtherCountsGoThroughTheFormula)
{
    const struct {
        const char* blocks;
        const char* blockSize;
        const char* nominal;
    } cases[] = {
        // 102.4 GB: 102.4 x 1024^3 / 512 = 214748364.8 -> 214748364 -> 214748370.
        {"200000000", nullptr, "214748370"},
        // One block more than a table entry: 1.000205 TB cut to 1.0.
        {"1953525169", nullptr, "2147483650"},
        // 5 x 512 = 2.56 kB -> 2.5 x 1024 / 512 = 5, a multiple of ten after
        // truncation gets ten added all the same.
        {"5", nullptr, "10"},
        {"20", nullptr, "30"},  // 10.2 kB -> 10.2 x 1024 / 512 = 20.4 -> 20 -> 30
        {"0", nullptr, "10"},
        // 4096-byte blocks: 2.5e8 x 4096 = 1.024 TB -> 1.0 x 1024^4 / 4096.
        {"250000000", "4096", "268435460"},
        // A block size of 0 counts as 512.
        {"200000000", "0", "214748370"},
        {"200000000", "junk", "214748370"},
    };
    // The block size is printed as "-" when absent, so a failing case names its inputs.
    for (const auto& c : cases) {
        EXPECT_EQ(Marketing(c.blocks, c.blockSize), c.nominal) << c.blocks << " / " << (c.blockSize ? c.blockSize : "-");
    }
}

TEST(MarketingBlocks, CountsThatGiveNoNumberGiveNoText)
{
    // Four hundred nines cannot be read as a count and give empty text, as do a negative value,
    // "nan", and the largest 64-bit count together with a 65535-byte block size.
    const std::string huge(400, '9');
    EXPECT_EQ(Marketing(huge.c_str()), "");
    EXPECT_EQ(Marketing("-5"), "");
    EXPECT_EQ(Marketing("nan"), "");
    EXPECT_EQ(Marketing("18446744073709551615", "65535"), "");
    EXPECT_EQ(Marketing("abc"), "10");  // no digits read as 0 blocks
}

struct ProductCase {
    const char* what;
    DevicePtr device;
    std::string expected;
};

// Two controllers with different firmware families. Under the ZMX Dravik controller, "IE 12 BAY"
// and "EE 24 BAY" become the internal and external family ids. Under the Brevino controller, "EE
// 24 BAY" is kept as it is, while a table product id still maps to its family. Unknown ids are
// returned unchanged, and a missing id or a null device gives empty text.
TEST(EnclosureProductId, FamiliesByRuleTableOrNone)
{
    using Operations::EnclosureProductFamilies;
    DevicePtr dravik = Controller::Create("ext");
    dravik->AddAttribute(Attribute(ATTR_NAME_CONTROLLER_NAME, "any"));
    dravik->AddAttribute(
        Attribute(ATTR_NAME_CONTROLLER_FIRMWARE_FAMILY, ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_ZMX_DRAVIK));
    // The middle device has no controller name, so the upward walk from the internal enclosure
    // passes through it and reaches the Dravik controller.
    DevicePtr middle = Attach(dravik, new Other("m"));
    DevicePtr internal = Attach(middle, WithAttributes({{ATTR_NAME_PRODUCT_ID, "IE 12 BAY"}}));
    DevicePtr external = Attach(dravik, WithAttributes({{ATTR_NAME_PRODUCT_ID, "EE 24 BAY"}}));

    DevicePtr otherFamily = Controller::Create("int");
    otherFamily->AddAttribute(Attribute(ATTR_NAME_CONTROLLER_NAME, "any"));
    otherFamily->AddAttribute(
        Attribute(ATTR_NAME_CONTROLLER_FIRMWARE_FAMILY, ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_BREVINO));
    DevicePtr unchanged = Attach(otherFamily, WithAttributes({{ATTR_NAME_PRODUCT_ID, "EE 24 BAY"}}));
    DevicePtr known =
        Attach(otherFamily, WithAttributes({{ATTR_NAME_PRODUCT_ID, EnclosureProductFamilies[5].productId}}));

    // The walk stops at the first device with a controller name, even when
    // the family sits above it.
    DevicePtr named = Attach(dravik, WithAttributes({{ATTR_NAME_CONTROLLER_NAME, "inner"}}));
    // The nearest named device above "IE 2" is "inner", which has no firmware family, so "IE 2"
    // comes back unchanged even though the Dravik controller sits higher up.
    DevicePtr belowNamed = Attach(named, WithAttributes({{ATTR_NAME_PRODUCT_ID, "IE 2"}}));

    const ProductCase cases[] = {
        {"internal enclosure of the external array", internal, Operations::InternalEnclosureFamilyId},
        {"external enclosure of the external array", external, Operations::ExternalEnclosureFamilyId},
        {"prefix under another family", unchanged, "EE 24 BAY"},
        {"a table id", known, EnclosureProductFamilies[5].familyId},
        {"stops at the nearest named device", belowNamed, "IE 2"},
        {"no product id", WithAttributes({}), ""},
        {"unknown id", WithAttributes({{ATTR_NAME_PRODUCT_ID, "SOMETHING ELSE"}}), "SOMETHING ELSE"},
        {"a prefix without a controller above", WithAttributes({{ATTR_NAME_PRODUCT_ID, "IE X"}}), "IE X"},
        {"no device", DevicePtr(), ""},
    };
    // Each case's label is streamed into the failure message, so a failing row can be identified
    // without an index.
    for (const ProductCase& c : cases) EXPECT_EQ(NormalizeEnclosureProductId(c.device), c.expected) << c.what;
}

TEST(EnclosureProductId, TheTableMapsTwentyIdsOntoSevenFamilies)
{
    using Operations::EnclosureProductFamilies;
    std::map<std::string, int> perFamily;
    std::set<std::string> ids;
    // Every row's product id, on a device with nothing above it, must normalize to that row's
    // family id, so the table lookup works without a controller.
    for (const auto& row : EnclosureProductFamilies) {
        ++perFamily[row.familyId];
        ids.insert(row.productId);
        EXPECT_EQ(NormalizeEnclosureProductId(WithAttributes({{ATTR_NAME_PRODUCT_ID, row.productId}})),
                  row.familyId);
    }
    // Twenty distinct product ids over seven families: the internal family has two ids, the
    // external family one, and every other family two to five.
    EXPECT_EQ(ids.size(), 20u);
    ASSERT_EQ(perFamily.size(), 7u);
    EXPECT_EQ(perFamily[Operations::InternalEnclosureFamilyId], 2);
    EXPECT_EQ(perFamily[Operations::ExternalEnclosureFamilyId], 1);
    for (const auto& [family, count] : perFamily) {
        if (family != Operations::InternalEnclosureFamilyId && family != Operations::ExternalEnclosureFamilyId) {
            EXPECT_GE(count, 2) << family;
            EXPECT_LE(count, 5) << family;
        }
    }
}

// While this thread holds the enclosure processor lookup mutex, the call on the other thread must
// not finish within 1000 yields. After unlocking, it returns "P" unchanged. The yields only give
// the caller a chance to run, so passing suggests the call blocked rather than proving it.
TEST(EnclosureProductId, RunsUnderTheEnclosureProcessorLookupLock)
{
    DevicePtr device = WithAttributes({{ATTR_NAME_PRODUCT_ID, "P"}});
    auto& lock = Common::Synchronization::GetEnclosureProcessorLookupMutex();
    lock.Lock();
    std::atomic<bool> answered(false);
    std::string answer;
    std::thread caller([&] {
        answer = NormalizeEnclosureProductId(device);
        answered = true;
    });
    for (int i = 0; i < 1000 && !answered; ++i) std::this_thread::yield();
    EXPECT_FALSE(answered);
    lock.Unlock();
    caller.join();
    EXPECT_EQ(answer, "P");
}

}  // namespace
