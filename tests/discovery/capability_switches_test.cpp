// The sixteen capability-mask switches: load values, the capability that
// describes them, and the write operation that sets them on the root.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "discovery/capability_text.h"
#include "platform/testing.h"
#include "velk/core/FilterReturn.h"
#include "velk/operations/identity/CapabilityMaskSwitches.h"
#include "velk/operations/write/WriteSetCapabilityMask.h"
#include "velk/schema/ModRoot.h"
#include "velk/schema/SchemaAttributes.h"

namespace {

using Operations::CapabilityMaskSwitches;
using Operations::WriteSetCapabilityMask;
using Attribute = Common::pair<std::string, Core::AttributeValue>;

// `action` goes to EnAction, and `name` and `value` form the argument's attribute.
struct Entry {
    int action;
    std::string name;
    std::string value;
};

// Every test leaves the switches as it found them: other suites of this
// process read them.
class CapabilitySwitches : public ::testing::Test {
protected:
    void SetUp() override {
        plat::test::resetMachine();
        // Saved by table index; TearDown writes them back in the same order. Other suites in the
        // process read these switches.
        for (const auto& entry : CapabilityMaskSwitches) saved_.push_back(*entry.state);
    }
    void TearDown() override {
        for (size_t i = 0; i < CapabilityMaskSwitches.size(); ++i) *CapabilityMaskSwitches[i].state = saved_[i];
        plat::test::resetMachine();
    }
    Core::OperationReturn Perform(const std::vector<Entry>& entries) {
        WriteSetCapabilityMask operation;
        for (const Entry& e : entries) {
            operation.AddArgument(Core::DeviceOperation::Argument(Core::DeviceOperation::EnAction(e.action),
                                                                  Attribute(e.name, e.value)));
        }
        return operation.visit(*root);
    }
    std::vector<std::string> Capability() {
        WriteSetCapabilityMask operation;
        return discoverytest::CapabilityText(*operation.GetCapability(root));
    }
    // A snapshot of every switch in table order, so it can be compared index by index with the
    // rows of kTable.
    std::vector<uint8_t> States() {
        std::vector<uint8_t> states;
        for (const auto& entry : CapabilityMaskSwitches) states.push_back(*entry.state);
        return states;
    }
    Common::shared_ptr<Core::Device> root = (new Schema::ModRoot())->GetSharedThis();

private:
    std::vector<uint8_t> saved_;
};

// The switches in table order with their load state and published default.
const struct {
    // The suffix after "ATTR_NAME_CAPABILITY_MASK_" and "ATTR_VALUE_CAPABILITY_MASK_" for this
    // switch.
    const char* key;
    // The state just after load. It still holds in each test, because every test restores the
    // saved states.
    bool onAtLoad;
    bool defaultEnabled;
} kTable[] = {
    {"EXPERIMENTAL", false, false},
    {"VMT", false, false},
    {"GENERIC_CONTROLLER", false, false},
    {"OFFLINE", false, false},
    {"TRELLUM_DEBUG", false, false},
    {"TZR_SCRIPTING", false, false},
    {"TZR_SCRIPTING_SPLITJOIN", false, false},
    {"ANY_SEP_FLASH", true, false},
    {"READ_PDRIVE_CONTROLLER_INFO", false, false},
    {"ENCRYPTION_SUPPORT", true, true},
    {"BRISCA_SUPPORT", true, true},
    {"FERROW_SUPPORT", true, true},
    {"SANITIZE_SUPPORT", true, true},
    {"DIRECT_ACCESS_SANITIZE_SUPPORT", true, true},
    {"DEVELOPMENT_MOCK_INTERFACE_SUPPORT", false, false},
    {"SSD_FERROW_DEFAULT", true, true},
};

// Exactly one of the two values gets "+default" and exactly one gets "+current". For OFFLINE off
// with a disabled default, this gives "ATTR_NAME_CAPABILITY_MASK_OFFLINE:
// ATTR_VALUE_CAPABILITY_MASK_OFFLINE_ENABLE
// ATTR_VALUE_CAPABILITY_MASK_OFFLINE_DISABLE+default+current".
std::string ClassText(const std::string& key, bool on, bool defaultEnabled) {
    const std::string value = "ATTR_VALUE_CAPABILITY_MASK_" + key;
    return "ATTR_NAME_CAPABILITY_MASK_" + key + ": " + value + "_ENABLE" + (defaultEnabled ? "+default" : "") +
           (on ? "+current" : "") + " " + value + "_DISABLE" + (defaultEnabled ? "" : "+default") +
           (on ? "" : "+current");
}

// One class per kTable row, in table order, with `states[i]` read as that row's current state.
// `states` needs at least as many entries as kTable has rows.
std::vector<std::string> ExpectedCapability(const std::vector<uint8_t>& states) {
    std::vector<std::string> classes;
    for (size_t i = 0; i < std::size(kTable); ++i) {
        classes.push_back(ClassText(kTable[i].key, states[i] != 0, kTable[i].defaultEnabled));
    }
    return classes;
}

std::vector<uint8_t> LoadStates() {
    std::vector<uint8_t> states;
    for (const auto& row : kTable) states.push_back(row.onAtLoad ? 1 : 0);
    return states;
}

TEST_F(CapabilitySwitches, TheTableHoldsTheSixteenSwitchesWithTheirLoadValuesAndDefaults) {
    // A fatal check, because the loop below indexes CapabilityMaskSwitches by kTable's size.
    ASSERT_EQ(CapabilityMaskSwitches.size(), std::size(kTable));
    for (size_t i = 0; i < std::size(kTable); ++i) {
        const std::string key = kTable[i].key;
        EXPECT_EQ(CapabilityMaskSwitches[i].attributeName, "ATTR_NAME_CAPABILITY_MASK_" + key);
        EXPECT_EQ(CapabilityMaskSwitches[i].enableValue, "ATTR_VALUE_CAPABILITY_MASK_" + key + "_ENABLE");
        EXPECT_EQ(CapabilityMaskSwitches[i].disableValue, "ATTR_VALUE_CAPABILITY_MASK_" + key + "_DISABLE");
        EXPECT_EQ(CapabilityMaskSwitches[i].publishedDefaultEnabled, kTable[i].defaultEnabled) << key;
        // The lookup must return the table's own entry, not an equal copy, so the addresses are
        // compared.
        EXPECT_EQ(Operations::FindCapabilityMaskSwitch(CapabilityMaskSwitches[i].attributeName),
                  &CapabilityMaskSwitches[i]);
    }
    // Passes only if the earlier tests restored every switch on teardown.
    EXPECT_EQ(States(), LoadStates());
    EXPECT_EQ(Capability(), ExpectedCapability(LoadStates()));
}

TEST_F(CapabilitySwitches, IsAWriteOnTheRootThatAnyRootAllows) {
    WriteSetCapabilityMask operation;
    EXPECT_EQ(operation.GetName(), "OPERATION_WRITE_SET_CAPABILITY_MASK");
    EXPECT_EQ(operation.GetKind(), Core::DeviceOperation::KIND_WRITE);
    EXPECT_EQ(operation.GetRunMask(), 7);
    // The filter makes the operation available on a bare root and attaches no attributes to the
    // result.
    const Core::FilterReturn allowed = Core::ApplyFilter(operation.GetFilter(), root);
    EXPECT_TRUE(allowed.available);
    EXPECT_TRUE(allowed.BeginAttributes() == allowed.EndAttributes());
}

TEST_F(CapabilitySwitches, EntriesSetTheirSwitchInOrderAndOtherValuesAreIgnored) {
    const std::string offline = "ATTR_NAME_CAPABILITY_MASK_OFFLINE";
    const std::string vmt = "ATTR_NAME_CAPABILITY_MASK_VMT";
    const std::string brisca = "ATTR_NAME_CAPABILITY_MASK_BRISCA_SUPPORT";
    struct Case {
        const char* what;
        std::vector<Entry> entries;
        std::vector<std::pair<size_t, uint8_t>> changed;  // table index, new state
    };
    const Case cases[] = {
        {"no entries", {}, {}},
        {"offline on", {{8, offline, ATTR_VALUE_CAPABILITY_MASK_OFFLINE_ENABLE}}, {{3, 1}}},
        {"a switch that starts on, off", {{8, brisca, ATTR_VALUE_CAPABILITY_MASK_BRISCA_SUPPORT_DISABLE}}, {{10, 0}}},
        {"last entry wins",
         {{8, vmt, ATTR_VALUE_CAPABILITY_MASK_VMT_ENABLE}, {8, vmt, ATTR_VALUE_CAPABILITY_MASK_VMT_DISABLE}},
         {}},
        {"another switch's value is ignored", {{8, vmt, ATTR_VALUE_CAPABILITY_MASK_OFFLINE_ENABLE}}, {}},
        {"an empty value is ignored", {{8, vmt, ""}}, {}},
    };
    for (const Case& c : cases) {
        const std::vector<uint8_t> before = States();
        const Core::OperationReturn result = Perform(c.entries);
        EXPECT_TRUE(result.IsSuccess()) << c.what;
        EXPECT_FALSE(result.HasAttribute(ATTR_NAME_ARGUMENT_NAME)) << c.what;
        std::vector<uint8_t> expected = before;
        for (const auto& [index, state] : c.changed) expected[index] = state;
        EXPECT_EQ(States(), expected) << c.what;
        // Only the changed switches' current marks move.
        EXPECT_EQ(Capability(), ExpectedCapability(expected)) << c.what;
        // Each case is restored to the states it started from, so every case begins from the same
        // states. TearDown restores them only once, after the loop.
        for (size_t i = 0; i < before.size(); ++i) *CapabilityMaskSwitches[i].state = before[i];
    }
}

TEST_F(CapabilitySwitches, OfflineOnShowsItsEnableValueCurrentAndItsDisableValueDefault) {
    Perform({{8, "ATTR_NAME_CAPABILITY_MASK_OFFLINE", ATTR_VALUE_CAPABILITY_MASK_OFFLINE_ENABLE}});
    // With OFFLINE on, its enable value takes "+current" while "+default" stays on its disable
    // value, since the published default is disabled.
    EXPECT_EQ(Capability().at(3),
              "ATTR_NAME_CAPABILITY_MASK_OFFLINE: ATTR_VALUE_CAPABILITY_MASK_OFFLINE_ENABLE+current "
              "ATTR_VALUE_CAPABILITY_MASK_OFFLINE_DISABLE+default");
}

TEST_F(CapabilitySwitches, AnUnknownNameOrActionStopsTheRunAsInvalidKeepingEarlierEntries) {
    const std::string generic = ATTR_NAME_CAPABILITY_MASK_GENERIC_CONTROLLER;
    const std::string experimental = "ATTR_NAME_CAPABILITY_MASK_EXPERIMENTAL";
    // Each bad entry has an unknown name, a lowercase name, a name with a trailing space, or
    // action 7. Only an exact known name with action 8 is accepted.
    for (const Entry& bad : {Entry{8, "ATTR_NAME_CAPABILITY_MASK_UNKNOWN", ""},
                             Entry{8, "attr_name_capability_mask_vmt", ATTR_VALUE_CAPABILITY_MASK_VMT_ENABLE},
                             Entry{8, "ATTR_NAME_CAPABILITY_MASK_VMT ", ATTR_VALUE_CAPABILITY_MASK_VMT_ENABLE},
                             Entry{7, "ATTR_NAME_CAPABILITY_MASK_VMT", ATTR_VALUE_CAPABILITY_MASK_VMT_ENABLE}}) {
        // Reset first, so the value 1 checked below can only come from the entry placed before the
        // bad one.
        Operations::GenericControllerSwitch = 0;
        const Core::OperationReturn result =
            Perform({{8, generic, ATTR_VALUE_CAPABILITY_MASK_GENERIC_CONTROLLER_ENABLE},
                     bad,
                     {8, experimental, ATTR_VALUE_CAPABILITY_MASK_EXPERIMENTAL_ENABLE}});
        EXPECT_EQ(result.GetAttributeText(ATTR_NAME_STATUS), ATTR_VALUE_STATUS_ARGUMENT_INVALID) << bad.name;
        // The invalid result does not name the argument that caused it.
        EXPECT_FALSE(result.HasAttribute(ATTR_NAME_ARGUMENT_NAME)) << bad.name;
        EXPECT_EQ(Operations::GenericControllerSwitch, 1) << bad.name;
        // The EXPERIMENTAL entry comes after the bad one, so it staying 0 shows the run stopped
        // there. It starts at 0 because its load value is off and every test restores it.
        EXPECT_EQ(Operations::ExperimentalSwitch, 0) << bad.name;
        EXPECT_EQ(Operations::VmtSwitch, 0) << bad.name;
    }
}

}  // namespace
