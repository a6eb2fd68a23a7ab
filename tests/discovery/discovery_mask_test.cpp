// The allowed-controller mask as the write operation sets it, and what its
// capability offers.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "velk/core/AttributeConstants.h"
#include "velk/core/AttributeValue.h"
#include "velk/core/Capability.h"
#include "velk/core/Device.h"
#include "velk/core/DeviceOperation.h"
#include "velk/core/Pair.h"
#include "velk/core/SharedPtr.h"
#include "velk/operations/OperationConstants.h"
#include "velk/operations/controller/WriteAllowedControllerDiscovery.h"
#include "velk/operations/identity/ControllerDiscoveryMask.h"
#include "velk/operations/identity/ControllerIdentityTable.h"
#include "velk/operations/identity/ControllerNameMaps.h"
#include "velk/operations/identity/ControllerProductCodes.h"
#include "velk/schema/ModRoot.h"
#include "velk/schema/SchemaAttributes.h"
#include "velk/system/AllowedControllerList.h"

namespace {

using Operations::WriteAllowedControllerDiscovery;
using Argument = Core::DeviceOperation::Argument;
using CapabilityPtr = Common::shared_ptr<Core::Capability>;

// Only Listed is ever written into the mask. Other is never named, so it shows how an unnamed
// controller fares under each mask.
const std::string Listed = ATTR_VALUE_CONTROLLER_NAME_MODEL_0C10;
const std::string Other = ATTR_VALUE_CONTROLLER_NAME_MODEL_0C20;

// Casts a raw action number to EnAction. The tests use 8 for the action the write reads and 1 for
// an action whose names it passes over.
Argument argument(int action, const std::string& name, const std::string& value)
{
    return Argument(static_cast<Core::DeviceOperation::EnAction>(action),
                    Common::pair<std::string, Core::AttributeValue>(name, Core::AttributeValue(value)));
}

// Restores the load-time mask after each test.
class DiscoveryMaskTest : public ::testing::Test {
protected:
    // The mask type and the allowed list are process-wide and outlive the fixture. Without this
    // reset, the next test would start from the previous test's mask, and the "no write yet" case
    // would fail.
    ~DiscoveryMaskTest() override
    {
        Operations::ControllerDiscoveryMaskType = ATTR_VALUE_MASK_TYPE_DISABLED;
        Core::SysMod::GetAllowedControllerList().clear();
    }

    // The arguments are cleared after the visit so the next write starts from none. Each call
    // therefore describes a whole mask by itself, never an addition to the last one.
    Core::OperationReturn write(const std::vector<Argument>& arguments)
    {
        for (const Argument& entry : arguments) {
            operation.AddArgument(entry);
        }
        Core::OperationReturn result = operation.visit(root);
        operation.ClearArguments();
        return result;
    }

    WriteAllowedControllerDiscovery operation;
    Schema::ModRoot root;
};

TEST_F(DiscoveryMaskTest, TheOperationNamesItselfAsAWrite)
{
    EXPECT_EQ(operation.GetName(), OPERATION_WRITE_ALLOWED_CONTROLLER_DISCOVERY);
    EXPECT_EQ(operation.GetKind(), Core::DeviceOperation::KIND_WRITE);
    EXPECT_EQ(operation.GetRunMask(), 7);
}

TEST_F(DiscoveryMaskTest, EachWriteReplacesTheWholeMask)
{
    struct Case {
        const char* what;
        std::vector<Argument> arguments;
        bool listedAllowed;
        bool otherAllowed;
    };
    // The cases run in order against shared state, and each case's expectations hold only after
    // its own write. Disabled with a name refuses just that name. Enabled admits only the listed
    // names, and a duplicate name is harmless. Enabled with nothing listed, or with a name only
    // under action 1, admits nothing. Name matching is case-sensitive. A write without a mask type
    // admits nothing. A bare disabled write restores allowing everything.
    const std::vector<Case> cases = {
        {"no write yet", {}, true, true},
        {"refuse one",
         {argument(8, ATTR_NAME_MASK_TYPE, ATTR_VALUE_MASK_TYPE_DISABLED),
          argument(8, ATTR_NAME_CONTROLLER_NAME, Listed)},
         false,
         true},
        {"take one, named twice",
         {argument(8, ATTR_NAME_MASK_TYPE, ATTR_VALUE_MASK_TYPE_ENABLED),
          argument(8, ATTR_NAME_CONTROLLER_NAME, Listed), argument(8, ATTR_NAME_CONTROLLER_NAME, Listed)},
         true,
         false},
        {"take only listed, none listed",
         {argument(8, ATTR_NAME_MASK_TYPE, ATTR_VALUE_MASK_TYPE_ENABLED)},
         false,
         false},
        {"names other than action 8 pass over",
         {argument(8, ATTR_NAME_MASK_TYPE, ATTR_VALUE_MASK_TYPE_ENABLED),
          argument(1, ATTR_NAME_CONTROLLER_NAME, Listed)},
         false,
         false},
        {"letter case counts",
         {argument(8, ATTR_NAME_MASK_TYPE, ATTR_VALUE_MASK_TYPE_ENABLED),
          argument(8, ATTR_NAME_CONTROLLER_NAME, "attr_value_controller_name_model_0c10")},
         false,
         false},
        {"no mask type admits nothing", {argument(8, ATTR_NAME_CONTROLLER_NAME, Listed)}, false, false},
        {"back to refusing nothing", {argument(8, ATTR_NAME_MASK_TYPE, ATTR_VALUE_MASK_TYPE_DISABLED)}, true, true},
    };
    for (const Case& c : cases) {
        // An empty argument list skips the write, so the first case checks the state the fixture
        // starts in.
        if (!c.arguments.empty()) {
            // Every write is expected to report success, including one whose mask admits nothing.
            EXPECT_EQ(write(c.arguments).GetAttributeText(ATTR_NAME_STATUS), ATTR_VALUE_STATUS_SUCCESS) << c.what;
        }
        EXPECT_EQ(Operations::IsControllerDiscoveryAllowed(Listed), c.listedAllowed) << c.what;
        EXPECT_EQ(Operations::IsControllerDiscoveryAllowed(Other), c.otherAllowed) << c.what;
    }
}

std::vector<CapabilityPtr> children(Core::Capability& node)
{
    std::vector<CapabilityPtr> found;
    for (auto it = node.BeginChildren(); it != node.EndChildren(); ++it) {
        found.push_back(*it);
    }
    return found;
}

// Presence of the attribute is the mark; its value is not looked at.
bool marked(Core::Capability& instance, const char* mark)
{
    return instance.HasAttribute(mark);
}

TEST_F(DiscoveryMaskTest, TheCapabilityOffersTheMaskTypesAndEveryNameCode)
{
    // The empty type is written too. Anything other than enabled is expected to leave disabled as
    // the current mask type.
    for (const char* type : {ATTR_VALUE_MASK_TYPE_ENABLED, ATTR_VALUE_MASK_TYPE_DISABLED, ""}) {
        // Listed: a name of neither, one the map gives, and one both give.
        write({argument(8, ATTR_NAME_MASK_TYPE, type), argument(8, ATTR_NAME_CONTROLLER_NAME, Listed),
               argument(8, ATTR_NAME_CONTROLLER_NAME, ATTR_VALUE_CONTROLLER_NAME_ZMX_DRAVIK_01),
               argument(8, ATTR_NAME_CONTROLLER_NAME, ATTR_VALUE_CONTROLLER_NAME_SULVANE_01)});
        // The capability is asked for with a null device; the expectations depend only on the last
        // write.
        CapabilityPtr capability = operation.GetCapability(Common::shared_ptr<Core::Device>());
        const std::vector<CapabilityPtr> classes = children(*capability);
        // Two attribute classes in fixed order: the mask type first, then the controller name.
        ASSERT_EQ(classes.size(), 2u);
        EXPECT_EQ(classes[0]->GetAttributeText(ATTR_NAME_ATTRIBUTE_NAME), ATTR_NAME_MASK_TYPE);
        EXPECT_EQ(classes[0]->GetAttributeText(ATTR_NAME_CARDINALITY), ATTR_VALUE_CARDINALITY_SINGLE);
        EXPECT_EQ(classes[0]->GetAttributeText(ATTR_NAME_INSTANCE_RANGE), ATTR_VALUE_INSTANCE_RANGE_CLOSED);
        const std::vector<CapabilityPtr> types = children(*classes[0]);
        ASSERT_EQ(types.size(), 2u);
        // Disabled is always the default. It is also current unless enabled was written.
        const bool enabled = std::string(type) == ATTR_VALUE_MASK_TYPE_ENABLED;
        EXPECT_EQ(types[0]->GetAttributeText(ATTR_NAME_MASK_TYPE), ATTR_VALUE_MASK_TYPE_DISABLED);
        EXPECT_TRUE(marked(*types[0], ATTR_NAME_DEFAULT_VALUE));
        EXPECT_EQ(marked(*types[0], ATTR_NAME_CURRENT_VALUE), !enabled) << type;
        EXPECT_EQ(types[1]->GetAttributeText(ATTR_NAME_MASK_TYPE), ATTR_VALUE_MASK_TYPE_ENABLED);
        EXPECT_FALSE(marked(*types[1], ATTR_NAME_DEFAULT_VALUE));
        EXPECT_EQ(marked(*types[1], ATTR_NAME_CURRENT_VALUE), enabled) << type;

        EXPECT_EQ(classes[1]->GetAttributeText(ATTR_NAME_ATTRIBUTE_NAME), ATTR_NAME_CONTROLLER_NAME);
        EXPECT_EQ(classes[1]->GetAttributeText(ATTR_NAME_CARDINALITY), ATTR_VALUE_CARDINALITY_MULTIPLE);
        // The map's names in the order of their subsystem ids, then the
        // table's rows; a class keeps one instance per value, where its last
        // source put it. A listed name the map gives is current, whether or
        // not the table gives it too; the table alone marks none.
        std::vector<std::string> expected;
        // Expected current mark per name. Map entries are set first, and emplace keeps a map
        // entry's value when the table repeats the name.
        std::map<std::string, bool> current;
        // Removes any earlier copy before appending, so a name repeated by a later source ends up
        // where that source puts it.
        const auto place = [&expected](const std::string& name) {
            std::erase(expected, name);
            expected.push_back(name);
        };
        const Operations::ControllerNameMap& names = Operations::SubsystemIdNames();
        for (auto it = names.begin(); it != names.end(); ++it) {
            place(it->second);
            // Of the three listed names, only these two are treated as ones the map gives, so only
            // they are expected current.
            current[it->second] = it->second == ATTR_VALUE_CONTROLLER_NAME_ZMX_DRAVIK_01 ||
                                  it->second == ATTR_VALUE_CONTROLLER_NAME_SULVANE_01;
        }
        // The table ends at the first row whose vendorId is 0.
        for (const Operations::ControllerIdentityRecord* row = Operations::ControllerIdentityTable; row->vendorId != 0;
             ++row) {
            place(row->nameCode);
            current.emplace(row->nameCode, false);
        }
        // Guards the "both give" case. If the map did not give SULVANE_01, the test would no
        // longer cover a name listed in the map and the table together.
        ASSERT_TRUE(current[ATTR_VALUE_CONTROLLER_NAME_SULVANE_01]);
        std::vector<std::string> offered;
        for (const CapabilityPtr& instance : children(*classes[1])) {
            const std::string name = instance->GetAttributeText(ATTR_NAME_CONTROLLER_NAME);
            offered.push_back(name);
            // No controller name is a default, whatever the mask.
            EXPECT_FALSE(marked(*instance, ATTR_NAME_DEFAULT_VALUE)) << name;
            // operator[] inserts false for any offered name the map and the table did not give, so
            // an unexpected name fails on the order check below rather than here.
            EXPECT_EQ(marked(*instance, ATTR_NAME_CURRENT_VALUE), current[name]) << name;
        }
        EXPECT_EQ(offered, expected);
        // Because of that insertion, this only shows that Listed was met through the map, the
        // table or the offered instances.
        EXPECT_EQ(current.count(Listed), 1u);
    }
}

}  // namespace
