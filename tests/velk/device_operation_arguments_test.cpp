// Arguments an operation carries for one run, and the re-enumeration context.

#include <gtest/gtest.h>

#include "device_test_support.h"
#include "velk/core/Capability.h"

namespace {

using namespace velktest;
using Operation = Core::DeviceOperation;

// Casts the raw action code to EnAction and pairs it with the name and value, so the tests can
// write codes such as 8 and 9 directly.
Operation::Argument Entry(int action, const std::string& name, const Core::AttributeValue& value) {
    return Operation::Argument(static_cast<Operation::EnAction>(action),
                               Common::pair<std::string, Core::AttributeValue>(name, value));
}

// Renders each argument in stored order as "<action>:<name>=<value text>", so a comparison checks
// order and duplicates as well as content.
std::vector<std::string> Listing(Operation& operation) {
    std::vector<std::string> entries;
    for (auto it = operation.BeginArguments(); it != operation.EndArguments(); ++it) {
        entries.push_back(std::to_string(static_cast<int>(it->first)) + ":" + it->second.first + "=" +
                          it->second.second.ToString());
    }
    return entries;
}

TEST(OperationArguments, IdenticalEntriesAreReplacedOthersKept) {
    auto operation = MakeOperation("OPERATION_TEST_ARGS", Operation::KIND_WRITE, 7);
    operation->AddArgument(Entry(8, "A", "1"));
    operation->AddArgument(Entry(8, "B", "x"));
    // After this call the list is B=x, A=1: the earlier identical A=1 is dropped and the new one
    // goes to the end.
    operation->AddArgument(Entry(8, "A", "1"));  // identical: moved to the end
    operation->AddArgument(Entry(8, "B", "y"));  // same name, other value: kept beside
    operation->AddArgument(Entry(9, "A", "1"));  // other action code: kept beside
    operation->AddArgument(Entry(8, "N", Core::AttributeValue(5u)));
    // The unsigned 5 and the text "5" both print as "5", yet both entries stay because their value
    // types differ.
    operation->AddArgument(Entry(8, "N", "5"));  // a text is not the number 5
    EXPECT_EQ(Listing(*operation),
              (std::vector<std::string>{"8:B=x", "8:A=1", "8:B=y", "9:A=1", "8:N=5", "8:N=5"}));
    // Lookup by name finds the first B entry, so "y" does not match even though a B=y entry
    // exists.
    EXPECT_EQ(operation->GetArgument("B"), "x");
    EXPECT_TRUE(operation->HasArgumentValue("B", "x"));
    EXPECT_FALSE(operation->HasArgumentValue("B", "y"));
    // The value keeps its stored type, so the numeric N reads back as an unsigned int.
    EXPECT_EQ(operation->GetArgumentValue("N").GetValue<unsigned int>(), 5u);
    operation->ClearArguments();
    EXPECT_TRUE(operation->BeginArguments() == operation->EndArguments());
}

TEST(OperationArguments, AbsentArgumentsReadAsEmptyText) {
    auto operation = MakeOperation("OPERATION_TEST_ARGS", Operation::KIND_WRITE, 7);
    EXPECT_FALSE(operation->HasArgument("A"));
    EXPECT_EQ(operation->GetArgument("A"), "");
    EXPECT_EQ(operation->GetArgumentValue("A").ToString(), "");
    EXPECT_EQ(operation->GetArgumentValue("A").GetAny().Get<std::string>(), "");
    // Absence reads as empty text but never matches an empty value, so a missing argument stays
    // distinct from an empty one.
    EXPECT_FALSE(operation->HasArgumentValue("A", ""));
    // No re-enumeration context exists until one is set.
    EXPECT_TRUE(operation->GetReenumerateContext().get() == nullptr);
}

TEST(OperationArguments, DefaultsOfTheOperationBase) {
    auto operation = MakeOperation("OPERATION_TEST_ARGS", Operation::KIND_WRITE, 15);
    EXPECT_EQ(operation->GetRunMask(), 15);
    // Plain overrides only the name and kind, so the capability and filter below come from the
    // base class: a childless capability and a filter that admits any device.
    struct Plain : Core::DeviceOperation {
        Plain() : Core::DeviceOperation(0) {}
        std::string GetName() const override { return "OPERATION_TEST_PLAIN"; }
        int GetKind() const override { return KIND_READ; }
    } plain;
    Common::shared_ptr<Core::Capability> capability = plain.GetCapability(DevicePtr());
    ASSERT_TRUE(capability);
    EXPECT_EQ(capability->GetName(), ATTR_NAME_CAPABILITY);
    EXPECT_TRUE(capability->BeginChildren() == capability->EndChildren());
    Common::shared_ptr<Core::Filter> filter = plain.GetFilter();
    EXPECT_TRUE(filter->Apply(DevicePtr()).available);
    EXPECT_NE(plain.GetFilter().get(), filter.get()) << "each call makes a new filter";
}

TEST(ReenumerateContext, PhaseAndParameters) {
    Core::ReenumerateContext context(1);
    EXPECT_FALSE(context.IsBottomUp());
    // Phase 1 is not bottom-up and phase 2 is; TestOperation tags its journal entries with "#2" in
    // that case.
    context.SetPhase(2);
    EXPECT_TRUE(context.IsBottomUp());
    EXPECT_FALSE(context.HasParameter("P"));
    EXPECT_EQ(context.GetParameter("P"), "");
    context.SetParameter("P", "one");
    // Setting the same name again replaces the earlier value.
    context.SetParameter("P", "two");
    EXPECT_TRUE(context.HasParameter("P"));
    EXPECT_EQ(context.GetParameter("P"), "two");

    // The shared default context is top-down and carries no source device id.
    Common::shared_ptr<Core::ReenumerateContext> standard = Core::GetDefaultReenumerateContext();
    EXPECT_FALSE(standard->IsBottomUp());
    EXPECT_EQ(standard->GetParameter(ATTR_NAME_REENUMERATE_SOURCE_DEVICE_ID), "");
}

}  // namespace
