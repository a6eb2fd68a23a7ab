// Controller names from PCI identifiers through the product data: the
// subsystem-id rows behind the identity table, the OEM id before and after
// the name maps exist, and the display models by name code.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "velk/core/AttributeConstants.h"
#include "velk/core/AttributeValue.h"
#include "velk/core/Device.h"
#include "velk/core/Pair.h"
#include "velk/core/SharedPtr.h"
#include "velk/operations/identity/CapabilityMaskSwitches.h"
#include "velk/operations/identity/ControllerFirmwareFamily.h"
#include "velk/operations/identity/ControllerIdentityTable.h"
#include "velk/operations/identity/ControllerModelName.h"
#include "velk/operations/identity/ControllerModelNameRows.h"
#include "velk/operations/identity/ControllerNameLookup.h"
#include "velk/operations/identity/ControllerNameMaps.h"
#include "velk/operations/identity/ControllerNameRows.h"
#include "velk/operations/identity/ControllerProductCodes.h"
#include "velk/schema/ModRoot.h"
#include "velk/schema/SchemaAttributes.h"
#include "velk/device_test_support.h"

namespace {

using DevicePtr = Common::shared_ptr<Core::Device>;
using Attribute = Common::pair<std::string, Core::AttributeValue>;

// Packs two 16-bit ids into one number and writes it in decimal, so idText(0xE0A1, 0x0C10) gives
// 0xE0A10C10, that is "3768650768". Widening high to uint32_t before the shift keeps 0xE0A1 << 16
// out of signed int, where it would not fit.
std::string idText(uint16_t high, uint16_t low)
{
    return std::to_string(uint32_t{high} << 16 | low);
}

// Each case sets the global generic switch, then looks a controller up by its subsystem ids and
// chip ids; an empty expected name means the lookup found nothing. Only the two "switch on" cases
// set the switch, and only the unknown pair changes with it, from "" to the generic name.
TEST(IdentityLookupTest, MachineIdentifiersResolveAsTheirDescriptionsIntend)
{
    struct Case {
        const char* what;
        uint16_t vendor, device, boardVendor, board;
        bool generic;
        std::string expected;
    };
    const Case cases[] = {
        {"identity table", 0xE0A1, 0x0C10, 0xE0B1, 0x0101, false, ATTR_VALUE_CONTROLLER_NAME_MODEL_0C10},
        {"any-subsystem row", 0xE0A1, 0x0C01, 0xE0B1, 0x7777, false, ATTR_VALUE_CONTROLLER_NAME_MODEL_0C01},
        {"later row of the same identifiers never answers", 0xE0A1, 0x0C48, 0xE0B1, 0x0480, false,
         ATTR_VALUE_CONTROLLER_NAME_SULVANE_31},
        {"subsystem id only", 0xE0A2, 0x0D60, 0xE0B1, 0x1024, false, ATTR_VALUE_CONTROLLER_NAME_ZMX_DRAVIK_01},
        {"subsystem id only, switch on", 0xE0A2, 0x0D60, 0xE0B1, 0x1024, true,
         ATTR_VALUE_CONTROLLER_NAME_ZMX_DRAVIK_01},
        {"unknown", 0xE0A2, 0x0D60, 0xE0B3, 0x0061, false, ""},
        {"unknown, switch on", 0xE0A2, 0x0D60, 0xE0B3, 0x0061, true, ATTR_VALUE_CONTROLLER_NAME_GENERIC},
        {"the sample machine's plain adapters stay unknown", 0xE0A2, 0x0D10, 0xE0B2, 0x0011, false, ""},
        {"the sample machine's NVMe device stays unknown", 0xE0A3, 0x0E10, 0xE0A3, 0x0E11, false, ""},
    };
    // The switch is global state shared with the other tests, so it is kept here and put back
    // after the loop. The checks are EXPECTs, which do not end the test, so the loop always
    // reaches the restore.
    const uint8_t saved = Operations::GenericControllerSwitch;
    for (const Case& c : cases) {
        Operations::GenericControllerSwitch = c.generic ? 1 : 0;
        // The subsystem text comes first and the chip text second. Each is the idText of its
        // vendor and id pair.
        EXPECT_EQ(Operations::LookupControllerName(idText(c.boardVendor, c.board), idText(c.vendor, c.device)),
                  c.expected)
            << c.what;
    }
    Operations::GenericControllerSwitch = saved;
}

TEST(IdentityLookupTest, OnlyANameFromTheSubsystemIdRowsIsLogged)
{
    velktest::MemoryStream& log = velktest::DebugLogCapture();
    // The first lookup builds the name maps, which the death test below shows are absent until a
    // lookup runs. Clearing the log afterwards leaves only what the two lookups below write.
    Operations::LookupControllerName("", "");
    // TOSKARY_01 stands in the table and, under the same subsystem id, in the subsystem-id rows.
    log.text.clear();
    // These chip ids sit in the identity table with this subsystem id, so the name comes from the
    // table and nothing is logged.
    EXPECT_EQ(Operations::LookupControllerName(idText(0xE0B1, 0x0110), idText(0xE0A1, 0x0C11)),
              ATTR_VALUE_CONTROLLER_NAME_TOSKARY_01);
    EXPECT_EQ(log.text, "");
    // Under the same subsystem id, this chip has no table row. The name then comes from the
    // subsystem-id rows, and the message names the chip and subsystem ids as 0x-prefixed lowercase
    // hex, chip first.
    EXPECT_EQ(Operations::LookupControllerName(idText(0xE0B1, 0x0110), idText(0xE0A2, 0x0D60)),
              ATTR_VALUE_CONTROLLER_NAME_TOSKARY_01);
    EXPECT_NE(log.text.find("Controller (ATTR_VALUE_CONTROLLER_NAME_TOSKARY_01) with DeviceID/SSdeviceID: "
                            "0xe0a20d60/0xe0b10110 not found in static table."),
              std::string::npos)
        << log.text;
}

// Every pair of rows sharing a subsystem id is checked: the built map holds the later row's name
// for that id.
TEST(IdentityLookupTest, ASubsystemIdInTwoRowsTakesTheLaterRowsName)
{
    Operations::LookupControllerName("", "");
    const Operations::ControllerNameMap& names = Operations::SubsystemIdNames();
    int twice = 0;
    for (std::size_t i = 0; i < Operations::ControllerNameRows.size(); ++i) {
        const Operations::ControllerNameRow& earlier = Operations::ControllerNameRows[i];
        for (std::size_t j = i + 1; j < Operations::ControllerNameRows.size(); ++j) {
            const Operations::ControllerNameRow& later = Operations::ControllerNameRows[j];
            if (later.subsystemId != earlier.subsystemId) {
                continue;
            }
            ++twice;
            const std::string key = std::to_string(later.subsystemId);
            ASSERT_TRUE(names.find(key) != names.end()) << key;
            EXPECT_EQ(names.find(key)->second, later.nameCode) << key;
            // Named by the subsystem id alone, whatever the chip.
            EXPECT_EQ(Operations::LookupControllerName(key, idText(0xE0A3, 0x0EEE)), later.nameCode) << key;
            // A leading space makes the key miss. The lookup does not trim its subsystem text.
            EXPECT_EQ(Operations::LookupControllerName(" " + key, idText(0xE0A3, 0x0EEE)), "")
                << "the map compares the text as it comes";
        }
    }
    // Each pair is counted, so an id in three rows would add three.
    EXPECT_EQ(twice, 8);
}

// The identity table ends at a row whose vendorId is 0. Some names also appear in the OEM-id map
// with a different OEM id. For them, GetControllerOemId and GetControllerFirmwareFamily still give
// the table's values.
TEST(IdentityLookupTest, ANameInTableAndMapsAnswersFromTheTable)
{
    Operations::LookupControllerName("", "");
    int differing = 0;
    for (const Operations::ControllerIdentityRecord* row = Operations::ControllerIdentityTable; row->vendorId != 0;
         ++row) {
        const auto oem = Operations::OemIdByName().find(row->nameCode);
        if (oem == Operations::OemIdByName().end()) {
            continue;
        }
        differing += oem->second != row->oemId ? 1 : 0;
        EXPECT_EQ(Operations::GetControllerOemId(row->nameCode), row->oemId);
        EXPECT_EQ(Operations::GetControllerFirmwareFamily(row->nameCode), row->firmwareFamily);
    }
    // Names in the table whose map OEM id differs from the table's.
    EXPECT_EQ(differing, 19);
    // ZMX_DRAVIK_01 and SAS_04 have no table row that the loop matched, so these answers come from
    // the maps.
    EXPECT_EQ(Operations::GetControllerFirmwareFamily(ATTR_VALUE_CONTROLLER_NAME_ZMX_DRAVIK_01),
              ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_ZMX_DRAVIK);
    EXPECT_EQ(Operations::GetControllerOemId(ATTR_VALUE_CONTROLLER_NAME_SAS_04), ATTR_VALUE_CONTROLLER_OEM_ID_CISCO);
}

// Runs in a process of its own, so the maps are still empty when it starts.
TEST(IdentityLookupDeathTest, TheOemIdOfAMapOnlyNameNeedsTheMaps)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The block passes only if the maps are unbuilt at first and GetControllerOemId alone does not
    // build them. Before the build, SAS_04 gives PMC; after a lookup builds the maps, it gives
    // CISCO. Any other outcome exits with 1.
    EXPECT_EXIT(
        {
            const bool empty = !Operations::ControllerNameMapsBuilt();
            const std::string before = Operations::GetControllerOemId(ATTR_VALUE_CONTROLLER_NAME_SAS_04);
            const bool stillEmpty = !Operations::ControllerNameMapsBuilt();
            Operations::LookupControllerName("", "");
            const std::string after = Operations::GetControllerOemId(ATTR_VALUE_CONTROLLER_NAME_SAS_04);
            std::exit(empty && stillEmpty && before == ATTR_VALUE_CONTROLLER_OEM_ID_PMC &&
                              after == ATTR_VALUE_CONTROLLER_OEM_ID_CISCO
                          ? 0
                          : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

// A bare ModRoot carrying only the given attributes, each as a text value, which is all
// GetControllerModelName reads here.
DevicePtr controllerWith(std::initializer_list<std::pair<const char*, const char*>> attributes)
{
    DevicePtr device(new Schema::ModRoot());
    for (const auto& [name, value] : attributes) {
        device->AddAttribute(Attribute(name, Core::AttributeValue(std::string(value))));
    }
    return device;
}

// A known name code gives its model from the table, and GENERIC_SULVANE gives an empty one. With
// the generic code, the model is the trimmed vendor, family id (when present) and product, joined
// by single spaces. With no name code, or an unknown code with a vendor but no product, the result
// is "Korvex".
TEST(ControllerModelNameTest, ModelsComeFromTheNameCodeElseFromTheIdentifyTexts)
{
    struct Case {
        const char* what;
        DevicePtr device;
        std::string expected;
    };
    const Case cases[] = {
        {"no name code",
         controllerWith({{ATTR_NAME_CONTROLLER_VENDOR_ID, "ABC"}, {ATTR_NAME_CONTROLLER_PRODUCT_ID, "XYZ"}}), "Korvex"},
        {"a known code", controllerWith({{ATTR_NAME_CONTROLLER_NAME, ATTR_VALUE_CONTROLLER_NAME_MODEL_0C10}}),
         "Array Controller 0C10"},
        {"the generic SULVANE code has an empty model",
         controllerWith({{ATTR_NAME_CONTROLLER_NAME, ATTR_VALUE_CONTROLLER_NAME_GENERIC_SULVANE},
                         {ATTR_NAME_CONTROLLER_VENDOR_ID, "ABC"},
                         {ATTR_NAME_CONTROLLER_PRODUCT_ID, "XYZ"}}),
         ""},
        {"vendor and product trimmed",
         controllerWith({{ATTR_NAME_CONTROLLER_NAME, ATTR_VALUE_CONTROLLER_NAME_GENERIC},
                         {ATTR_NAME_CONTROLLER_VENDOR_ID, "  ABC "},
                         {ATTR_NAME_CONTROLLER_PRODUCT_ID, "XYZ"}}),
         "ABC XYZ"},
        {"with a family id",
         controllerWith({{ATTR_NAME_CONTROLLER_NAME, ATTR_VALUE_CONTROLLER_NAME_GENERIC},
                         {ATTR_NAME_CONTROLLER_VENDOR_ID, "ABC"},
                         {ATTR_NAME_FAMILY_ID, " F1 "},
                         {ATTR_NAME_CONTROLLER_PRODUCT_ID, " XYZ"}}),
         "ABC F1 XYZ"},
        {"vendor alone",
         controllerWith({{ATTR_NAME_CONTROLLER_NAME, "ATTR_VALUE_CONTROLLER_NAME_NOBODY"},
                         {ATTR_NAME_CONTROLLER_VENDOR_ID, "ABC"}}),
         "Korvex"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Operations::GetControllerModelName(c.device), c.expected) << c.what;
    }
    // Built once: a second call leaves the table as it was.
    EXPECT_EQ(Operations::ControllerModelNames().size(), 84u);
    Operations::GetControllerModelName(controllerWith({}));
    EXPECT_EQ(Operations::ControllerModelNames().size(), 84u);
    // Every model row is at most 45 characters, and only the GENERIC_SULVANE row has an empty
    // model.
    for (const Operations::ControllerModelNameRow& row : Operations::ControllerModelNameRows) {
        EXPECT_LE(std::string(row.model).size(), 45u) << row.nameCode;
        EXPECT_EQ(std::string(row.model).empty(),
                  std::string(row.nameCode) == ATTR_VALUE_CONTROLLER_NAME_GENERIC_SULVANE)
            << row.nameCode;
    }
}

}  // namespace
