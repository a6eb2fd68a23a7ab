// Argument errors on an operation's result, and pointer arguments accepted
// only when they hold exactly the declared pointer type.

#include <gtest/gtest.h>

#include <string>

#include "velk/commands/ControllerCommandTemplates.h"
#include "velk/commands/ControllerCommandTraits.h"
#include "velk/core/Any.h"
#include "velk/core/AttributeConstants.h"
#include "velk/core/DeviceOperation.h"
#include "velk/operations/ArgumentStatus.h"

namespace {

using Attribute = Common::pair<std::string, Core::AttributeValue>;
using Argument = Core::DeviceOperation::Argument;
// The argument name under which each holder below stores the command pointer.
const std::string kCommand = "ATTR_NAME_BMIC_COMMAND";

TEST(PublishArgumentStatus, StoresTheStatusThenTheArgumentName) {
    // The result starts out successful, so IsSuccess turning false shows that publishing the error
    // changed it.
    Core::OperationReturn result(ATTR_VALUE_STATUS_SUCCESS);
    Operations::PublishArgumentStatus(ATTR_VALUE_STATUS_ARGUMENT_MISSING, "ATTR_NAME_BUS_RESCAN_TYPE", &result);
    EXPECT_FALSE(result.IsSuccess());
    EXPECT_EQ(result.GetAttributeText(ATTR_NAME_STATUS), ATTR_VALUE_STATUS_ARGUMENT_MISSING);
    EXPECT_EQ(result.GetAttributeText(ATTR_NAME_ARGUMENT_NAME), "ATTR_NAME_BUS_RESCAN_TYPE");

    // A later error replaces both.
    Operations::PublishArgumentStatus(ATTR_VALUE_STATUS_ARGUMENT_INVALID, "ATTR_NAME_BUFFER_SIZE", &result);
    EXPECT_EQ(result.GetAttributeText(ATTR_NAME_STATUS), ATTR_VALUE_STATUS_ARGUMENT_INVALID);
    EXPECT_EQ(result.GetAttributeText(ATTR_NAME_ARGUMENT_NAME), "ATTR_NAME_BUFFER_SIZE");
}

TEST(PublishArgumentStatus, AnEmptyTextStoresNothingForItsAttribute) {
    Core::OperationReturn result(ATTR_VALUE_STATUS_SUCCESS);
    Operations::PublishArgumentStatus(ATTR_VALUE_STATUS_ARGUMENT_INVALID, "", &result);
    EXPECT_EQ(result.GetAttributeText(ATTR_NAME_STATUS), ATTR_VALUE_STATUS_ARGUMENT_INVALID);
    EXPECT_FALSE(result.HasAttribute(ATTR_NAME_ARGUMENT_NAME));

    Core::OperationReturn other(ATTR_VALUE_STATUS_SUCCESS);
    // An empty status leaves the SUCCESS status the result was constructed with, while the name is
    // still stored.
    Operations::PublishArgumentStatus("", "ATTR_NAME_BMIC_COMMAND", &other);
    EXPECT_EQ(other.GetAttributeText(ATTR_NAME_STATUS), ATTR_VALUE_STATUS_SUCCESS);
    EXPECT_EQ(other.GetAttributeText(ATTR_NAME_ARGUMENT_NAME), "ATTR_NAME_BMIC_COMMAND");
}

// A minimal operation that only holds arguments, so PointerArgument can be exercised without a
// device.
class ArgumentHolder : public Core::DeviceOperation {
public:
    ArgumentHolder() : Core::DeviceOperation(7) {}
    std::string GetName() const override { return "OPERATION_TEST_ARGUMENTS"; }
    int GetKind() const override { return KIND_WRITE; }
    void Add(const std::string& name, const Core::AttributeValue& value) {
        AddArgument(Argument(EnAction(8), Attribute(name, value)));
    }
};

TEST(PointerArgument, OnlyThePointerTypeItselfYieldsTheObject) {
    SenseControllerCommand<IdentifyControllerTrait> identify;
    BmicCommand* command = &identify;

    ArgumentHolder exact;
    // The value is built from a BmicCommand*, so it holds exactly the requested pointer type and
    // yields the same address.
    exact.Add(kCommand, Core::AttributeValue(command));
    EXPECT_EQ(Operations::PointerArgument<BmicCommand>(exact, kCommand), command);

    // The same object held under its own class's pointer type is refused.
    ArgumentHolder derived;
    // Common::Any stores the pointer as SenseControllerCommand<IdentifyControllerTrait>*. No
    // upcast is made on lookup, so the result is null.
    derived.Add(kCommand, Core::AttributeValue(Common::Any(&identify)));
    EXPECT_EQ(Operations::PointerArgument<BmicCommand>(derived, kCommand), nullptr);

    ArgumentHolder text;
    // Text is not converted to a pointer, even when it looks like a number.
    text.Add(kCommand, Core::AttributeValue("12345"));
    EXPECT_EQ(Operations::PointerArgument<BmicCommand>(text, kCommand), nullptr);

    ArgumentHolder absent;
    // A missing argument yields null rather than failing.
    EXPECT_EQ(Operations::PointerArgument<BmicCommand>(absent, kCommand), nullptr);
}

}  // namespace
