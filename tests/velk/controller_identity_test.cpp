/*
 * Tests the controller identity table and the lookups built on it: a name from subsystem and
 * device identifiers, a firmware family and OEM id from a name, the bad-driver-binding check, the
 * discovery mask and the generic-controller capability switch. The helpers walk the table up to
 * its terminator row, the first with vendorId 0, and format identifier pairs as the decimal text
 * the lookup parses. Tests that change global state (GenericControllerSwitch,
 * ControllerDiscoveryMaskType, the allowed controller list) put it back before returning, the
 * switch through the GenericSwitch scope guard. One test branches on whether the lazily built name
 * maps already exist, because only the first lookup in the process builds them.
 */
#include "velk/core/AttributeConstants.h"
#include "velk/operations/identity/CapabilityMaskSwitches.h"
#include "velk/operations/identity/ControllerDiscoveryMask.h"
#include "velk/operations/identity/ControllerFirmwareFamily.h"
#include "velk/operations/identity/ControllerIdentityTable.h"
#include "velk/operations/identity/ControllerNameLookup.h"
#include "velk/operations/identity/ControllerNameMaps.h"
#include "velk/system/AllowedControllerList.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace {

using Operations::ControllerIdentityRecord;

// The decimal text of two 16-bit identifiers, the first in the high half.
std::string idText(uint16_t high, uint16_t low)
{
    // Widening to uint32_t before the shift keeps a high half of 0x8000 or more from overflowing
    // the int that uint16_t would be promoted to; for example idText(1, 2) is "65538".
    return std::to_string(uint32_t{high} << 16 | low);
}

// Pointers to every row before the terminator, in table order; the terminator is left out, so
// rows.size() is also its index.
std::vector<const ControllerIdentityRecord*> tableRows()
{
    std::vector<const ControllerIdentityRecord*> rows;
    for (const ControllerIdentityRecord* row = Operations::ControllerIdentityTable; row->vendorId != 0; ++row) {
        rows.push_back(row);
    }
    return rows;
}

// The row whose name code is given; fails the test when there is none.
const ControllerIdentityRecord& rowNamed(const std::string& name)
{
    for (const ControllerIdentityRecord* row : tableRows()) {
        if (row->nameCode == name) {
            return *row;
        }
    }
    // ADD_FAILURE records a non-fatal failure and the test goes on, so a reference must still be
    // returned; the first table row serves for that.
    ADD_FAILURE() << "no row named " << name;
    return *Operations::ControllerIdentityTable;
}

// Sets the generic-controller switch for one scope.
class GenericSwitch {
public:
    // The value seen now is kept so that the destructor restores it exactly, whatever it was, even
    // when the test body fails part way.
    explicit GenericSwitch(bool on) : saved_(Operations::GenericControllerSwitch)
    {
        Operations::GenericControllerSwitch = on ? 1 : 0;
    }
    ~GenericSwitch() { Operations::GenericControllerSwitch = saved_; }

private:
    // The switch value at construction, written back by the destructor.
    uint8_t saved_;
};

// Pins the layout the lookup relies on: only the first row has anySubsystemDevice set, with
// subsystemDeviceId 0; every row has reserved 7 and constant names with the expected prefixes; the
// Sulvane family occurs; the terminator is zero and empty in every field.
TEST(ControllerIdentityTest, TheTableKeepsItsShape)
{
    const std::vector<const ControllerIdentityRecord*> rows = tableRows();
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows.front()->anySubsystemDevice, 1);
    EXPECT_EQ(rows.front()->subsystemDeviceId, 0);
    std::set<std::string> families;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i]->reserved, 7) << rows[i]->nameCode;
        if (i > 0) {
            EXPECT_EQ(rows[i]->anySubsystemDevice, 0) << rows[i]->nameCode;
        }
        EXPECT_EQ(rows[i]->nameCode.rfind("ATTR_VALUE_CONTROLLER_NAME_", 0), 0u) << rows[i]->nameCode;
        EXPECT_EQ(rows[i]->firmwareFamily.rfind("ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_", 0), 0u);
        EXPECT_EQ(rows[i]->oemId.rfind("ATTR_VALUE_CONTROLLER_OEM_ID_", 0), 0u);
        families.insert(rows[i]->firmwareFamily);
    }
    EXPECT_EQ(families.count(ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_SULVANE), 1u);
    // tableRows stopped just before the terminator, so its index equals the number of rows.
    const ControllerIdentityRecord& end = Operations::ControllerIdentityTable[rows.size()];
    // The OR is 0 only when every field is 0; vendorId is not checked because tableRows stopped on
    // it being 0.
    EXPECT_EQ(end.subsystemVendorId | end.deviceId | end.subsystemDeviceId | end.reserved | end.anySubsystemDevice, 0);
    EXPECT_TRUE(end.nameCode.empty() && end.firmwareFamily.empty() && end.oemId.empty());
}

// Looks every row up by its own identifiers with the switch off and works out from the table
// itself which row should answer.
TEST(ControllerIdentityTest, EveryRowNamesItsOwnControllerButTheShadowedOne)
{
    GenericSwitch off(false);
    const std::vector<const ControllerIdentityRecord*> rows = tableRows();
    const ControllerIdentityRecord& first = *rows.front();
    int shadowedRows = 0;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const ControllerIdentityRecord* row = rows[i];
        // The any-subsystem row comes first and answers for every board of its chip and board vendor;
        // of two rows with the same identifiers the earlier answers.
        const ControllerIdentityRecord* answer = row;
        // A row with the first row's vendor, device and subsystem vendor is answered by the first
        // row, whatever its subsystem device id, since the first row matches any.
        if (row->vendorId == first.vendorId && row->deviceId == first.deviceId &&
            row->subsystemVendorId == first.subsystemVendorId) {
            answer = &first;
        }
        // The loop ends at the first earlier row with all four identifiers equal, so the earliest
        // duplicate is taken as the answer.
        for (std::size_t j = 0; j < i && answer == row; ++j) {
            if (rows[j]->vendorId == row->vendorId && rows[j]->deviceId == row->deviceId &&
                rows[j]->subsystemVendorId == row->subsystemVendorId &&
                rows[j]->subsystemDeviceId == row->subsystemDeviceId) {
                answer = rows[j];
            }
        }
        // Counts rows that do not answer for themselves.
        shadowedRows += answer != row ? 1 : 0;
        // The subsystem pair is passed first and the device pair second, each packed high-then-low
        // by idText.
        EXPECT_EQ(Operations::LookupControllerName(idText(row->subsystemVendorId, row->subsystemDeviceId),
                                                   idText(row->vendorId, row->deviceId)),
                  answer->nameCode)
            << row->nameCode;
    }
    EXPECT_EQ(shadowedRows, 2) << "the board under the any-subsystem row and the later of two same rows";
}

// Table-driven cases around the MODEL_0C10 row and the any-subsystem first row, each checking
// which row the search reaches first or that it reaches none.
TEST(ControllerIdentityTest, LookupCasesFollowTheFirstMatchingRow)
{
    const ControllerIdentityRecord& any = *tableRows().front();
    const ControllerIdentityRecord& ctrl = rowNamed(ATTR_VALUE_CONTROLLER_NAME_MODEL_0C10);
    const std::string ctrlDevice = idText(ctrl.vendorId, ctrl.deviceId);
    const std::string ctrlSubsystem = idText(ctrl.subsystemVendorId, ctrl.subsystemDeviceId);
    struct Case {
        const char* what;
        std::string subsystem;
        std::string device;
        bool generic;
        std::string expected;
    };
    // Read from the cases: subsystem device 0xBEEF under the first row's board vendor still gets
    // the first row; a subsystem vendor other than the first row's skips it and may match a later
    // row; a leading blank and plus sign still parse; an empty subsystem id gives "" or GENERIC by
    // the switch; a known controller keeps its own name even with the switch on.
    const Case cases[] = {
        {"any subsystem id of the first row's board vendor", idText(any.subsystemVendorId, 0xBEEF),
         idText(any.vendorId, any.deviceId), false, any.nameCode},
        {"the first row needs its board vendor", idText(0xE0B2, 0), idText(any.vendorId, any.deviceId), false, ""},
        {"board vendor differs: the search goes on and finds nothing", idText(0xE0B2, ctrl.subsystemDeviceId),
         ctrlDevice, false, ""},
        {"board vendor differs from the first row's: a later row names it", idText(0xE0B2, 0x0002),
         idText(any.vendorId, any.deviceId), false, ATTR_VALUE_CONTROLLER_NAME_MODEL_0C01_0002},
        {"the first row answers before a later row of the same board", idText(any.subsystemVendorId, 0x0002),
         idText(any.vendorId, any.deviceId), false, any.nameCode},
        {"subsystem id differs", idText(ctrl.subsystemVendorId, ctrl.subsystemDeviceId + 1), ctrlDevice, false, ""},
        {"device id differs", ctrlSubsystem, idText(ctrl.vendorId, ctrl.deviceId + 1), false, ""},
        {"a leading blank and sign still parse by value", " +" + ctrlSubsystem, ctrlDevice, false, ctrl.nameCode},
        {"an empty subsystem id skips the table", "", ctrlDevice, false, ""},
        {"an empty subsystem id with the switch on", "", ctrlDevice, true, ATTR_VALUE_CONTROLLER_NAME_GENERIC},
        {"a chip no row knows, switch off", idText(0xE0B2, 0x0011), idText(0xE0A2, 0x0D10), false, ""},
        {"a chip no row knows, switch on", idText(0xE0B2, 0x0011), idText(0xE0A2, 0x0D10), true,
         ATTR_VALUE_CONTROLLER_NAME_GENERIC},
        {"a known controller with the switch on", ctrlSubsystem, ctrlDevice, true, ctrl.nameCode},
    };
    for (const Case& c : cases) {
        // Declared inside the loop, so each case sets the switch and the previous value returns at
        // the end of the iteration.
        GenericSwitch generic(c.generic);
        EXPECT_EQ(Operations::LookupControllerName(c.subsystem, c.device), c.expected) << c.what;
    }
}

// With both texts empty, the first lookup in the process builds the maps and, with the switch on,
// answers GENERIC; every later call with two empty texts answers "" even with the switch on.
TEST(ControllerIdentityTest, TwoEmptyTextsBuildTheMapsOnceThenAnswerNothing)
{
    GenericSwitch on(true);
    if (!Operations::ControllerNameMapsBuilt()) {
        // The very first call builds the maps and falls through to the switch.
        EXPECT_EQ(Operations::LookupControllerName("", ""), ATTR_VALUE_CONTROLLER_NAME_GENERIC);
    }
    EXPECT_TRUE(Operations::ControllerNameMapsBuilt());
    EXPECT_EQ(Operations::LookupControllerName("", ""), "");
    // These counts pin the sizes of the three maps, so adding or removing a table name changes
    // them.
    EXPECT_EQ(Operations::FirmwareFamilyByName().size(), 111u);
    EXPECT_EQ(Operations::SubsystemIdNames().size(), 124u);
    EXPECT_EQ(Operations::OemIdByName().size(), 110u);
    // GENERIC has no OEM id entry; FamilyAndOemIdByName shows it gets the same default as an
    // unknown name.
    EXPECT_TRUE(Operations::OemIdByName().find(ATTR_VALUE_CONTROLLER_NAME_GENERIC) == Operations::OemIdByName().end());
}

// A miss returns false and leaves the output string as it was; only a hit writes the name.
TEST(ControllerIdentityTest, FindStaticControllerNameLeavesTheOutputAloneOnAMiss)
{
    const ControllerIdentityRecord& ctrl = rowNamed(ATTR_VALUE_CONTROLLER_NAME_MODEL_0C10);
    std::string name = "untouched";
    EXPECT_FALSE(Operations::FindStaticControllerName("", idText(ctrl.vendorId, ctrl.deviceId), name));
    // Neither identifier pair belongs to any row.
    EXPECT_FALSE(Operations::FindStaticControllerName(idText(0xE0B2, 1), idText(0xE0A2, 1), name));
    EXPECT_EQ(name, "untouched");
    EXPECT_TRUE(Operations::FindStaticControllerName(idText(ctrl.subsystemVendorId, ctrl.subsystemDeviceId),
                                                     idText(ctrl.vendorId, ctrl.deviceId), name));
    EXPECT_EQ(name, ctrl.nameCode);
}

// Empty, GENERIC and unknown names all fall back to the UNKNOWN family and the default OEM id,
// while GENERIC_SULVANE gets the Sulvane family; after those, one case is added for each distinct
// name in the table.
TEST(ControllerIdentityTest, FamilyAndOemIdByName)
{
    struct Case {
        std::string name;
        std::string family;
        std::string oemId;
    };
    std::vector<Case> cases = {
        {"", ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_UNKNOWN, ATTR_VALUE_CONTROLLER_OEM_ID_PMC},
        {ATTR_VALUE_CONTROLLER_NAME_GENERIC, ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_UNKNOWN,
         ATTR_VALUE_CONTROLLER_OEM_ID_PMC},
        {ATTR_VALUE_CONTROLLER_NAME_GENERIC_SULVANE, ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_SULVANE,
         ATTR_VALUE_CONTROLLER_OEM_ID_PMC},
        {"ATTR_VALUE_CONTROLLER_NAME_NOBODY", ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_UNKNOWN,
         ATTR_VALUE_CONTROLLER_OEM_ID_PMC},
    };
    std::set<std::string> named;
    for (const ControllerIdentityRecord* row : tableRows()) {
        // insert reports false for a name already seen, so only the first row of a name adds a
        // case, matching the rule tested in the next test.
        if (named.insert(row->nameCode).second) {  // a name's first row answers for it
            cases.push_back({row->nameCode, row->firmwareFamily, row->oemId});
        }
    }
    for (const Case& c : cases) {
        EXPECT_EQ(Operations::GetControllerFirmwareFamily(c.name), c.family) << '"' << c.name << '"';
        EXPECT_EQ(Operations::GetControllerOemId(c.name), c.oemId) << '"' << c.name << '"';
    }
    std::string family = "untouched";
    // The static lookup misses for empty and GENERIC, so the UNKNOWN family seen for them earlier
    // comes from GetControllerFirmwareFamily's own fallback.
    EXPECT_FALSE(Operations::FindStaticControllerFirmwareFamily("", family));
    EXPECT_FALSE(Operations::FindStaticControllerFirmwareFamily(ATTR_VALUE_CONTROLLER_NAME_GENERIC, family));
    EXPECT_EQ(family, "untouched");
}

// Two rows share the MODEL_0C01_0002 name with different family and OEM id; the lookups take both
// values from the earlier row.
TEST(ControllerIdentityTest, ANameInSeveralRowsTakesFamilyAndOemIdFromItsFirstRow)
{
    std::vector<const ControllerIdentityRecord*> rows;
    for (const ControllerIdentityRecord* row : tableRows()) {
        if (row->nameCode == ATTR_VALUE_CONTROLLER_NAME_MODEL_0C01_0002) {
            rows.push_back(row);
        }
    }
    // ASSERT ends the test if the table no longer has exactly these two rows, since the
    // comparisons below would then mean nothing.
    ASSERT_EQ(rows.size(), 2u);
    ASSERT_NE(rows[0]->firmwareFamily, rows[1]->firmwareFamily);
    ASSERT_NE(rows[0]->oemId, rows[1]->oemId);
    EXPECT_EQ(Operations::GetControllerFirmwareFamily(rows[1]->nameCode), rows[0]->firmwareFamily);
    EXPECT_EQ(Operations::GetControllerOemId(rows[1]->nameCode), rows[0]->oemId);
}

// The binding is reported bad only when the name's family is Sulvane and the adapter type is 2;
// GENERIC_SULVANE counts as Sulvane, and a null adapter type pointer always gives false.
TEST(ControllerIdentityTest, OnlyASulvaneControllerUnderTheArchbaDriverIsBadlyBound)
{
    const std::string sulvane = ATTR_VALUE_CONTROLLER_NAME_MODEL_0C40;
    const std::string sis = ATTR_VALUE_CONTROLLER_NAME_MODEL_0C30;
    ASSERT_EQ(rowNamed(sulvane).firmwareFamily, ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_SULVANE);
    ASSERT_NE(rowNamed(sis).firmwareFamily, ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_SULVANE);
    struct Case {
        std::string name;
        uint32_t adapterType;
        bool bad;
    };
    const Case cases[] = {
        {sulvane, 2, true},  {sulvane, 0, false}, {sulvane, 3, false}, {sulvane, 4, false},
        {sis, 2, false},     {"", 2, false},      {ATTR_VALUE_CONTROLLER_NAME_GENERIC, 2, false},
        {ATTR_VALUE_CONTROLLER_NAME_GENERIC_SULVANE, 2, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Operations::IsBadDriverBinding(c.name, &c.adapterType), c.bad) << c.name << " " << c.adapterType;
    }
    EXPECT_FALSE(Operations::IsBadDriverBinding(sulvane, nullptr));
}

// The mask type decides how the allowed list is read: DISABLED refuses listed names and admits the
// rest, ENABLED admits only listed names, and any other text, including empty or lower case,
// refuses both.
TEST(ControllerIdentityTest, TheDiscoveryMaskAdmitsByTypeAndList)
{
    const std::string savedType = Operations::ControllerDiscoveryMaskType;
    // The later restore writes savedType back, so the test needs the load value here.
    ASSERT_EQ(savedType, ATTR_VALUE_MASK_TYPE_DISABLED) << "the load value";
    Core::SysMod::AllowedControllerList& list = Core::SysMod::GetAllowedControllerList();
    const std::string listed = ATTR_VALUE_CONTROLLER_NAME_MODEL_0C10;
    const std::string other = ATTR_VALUE_CONTROLLER_NAME_MODEL_0C20;
    // With nothing listed, DISABLED admits everything; this also shows the list starts empty, so
    // clear() at the end restores it.
    EXPECT_TRUE(Operations::IsControllerDiscoveryAllowed(listed)) << "an empty refuse list admits every name";

    list.add(listed);
    struct Case {
        std::string type;
        bool listedAllowed;
        bool otherAllowed;
    };
    const Case cases[] = {
        {ATTR_VALUE_MASK_TYPE_DISABLED, false, true},
        {ATTR_VALUE_MASK_TYPE_ENABLED, true, false},
        {"", false, false},
        {"attr_value_mask_type_enabled", false, false},
    };
    for (const Case& c : cases) {
        Operations::ControllerDiscoveryMaskType = c.type;
        EXPECT_EQ(Operations::IsControllerDiscoveryAllowed(listed), c.listedAllowed) << c.type;
        EXPECT_EQ(Operations::IsControllerDiscoveryAllowed(other), c.otherAllowed) << c.type;
    }
    // Restored before clear() so later tests see the load state.
    Operations::ControllerDiscoveryMaskType = savedType;
    list.clear();
}

// The switch is found by its attribute name; its state pointer is the same global that
// GenericSwitch changes, and it is 0 at load with the published default off.
TEST(ControllerIdentityTest, TheGenericControllerSwitchIsAddressedByItsAttributeAndStartsOff)
{
    ASSERT_NE(Operations::FindCapabilityMaskSwitch(ATTR_NAME_CAPABILITY_MASK_GENERIC_CONTROLLER), nullptr);
    const auto& generic = *Operations::FindCapabilityMaskSwitch(ATTR_NAME_CAPABILITY_MASK_GENERIC_CONTROLLER);
    EXPECT_STREQ(generic.enableValue, ATTR_VALUE_CAPABILITY_MASK_GENERIC_CONTROLLER_ENABLE);
    EXPECT_STREQ(generic.disableValue, ATTR_VALUE_CAPABILITY_MASK_GENERIC_CONTROLLER_DISABLE);
    EXPECT_FALSE(generic.publishedDefaultEnabled);
    EXPECT_EQ(generic.state, &Operations::GenericControllerSwitch);
    // Every GenericSwitch restores the value it found, so this holds whatever order the tests run
    // in.
    EXPECT_EQ(*generic.state, 0) << "off at load";
}

}  // namespace
