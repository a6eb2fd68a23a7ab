// Operation results: the status attribute, taking over another result, and
// combined results that carry the failed sub-results.

#include "attribute_names.h"
#include "velk/core/AttributeConstants.h"
#include "velk/core/AttributePublisher.h"
#include "velk/core/OperationReturn.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Attribute = Common::pair<std::string, Core::AttributeValue>;

// A default-constructed result must hold exactly one attribute, the status, and that status must
// read as success.
TEST(ResultsOperationReturn, DefaultIsSuccessWithOnlyTheStatus) {
    Core::OperationReturn result;
    EXPECT_TRUE(result.IsSuccess());
    EXPECT_EQ(namesOf(result), (std::vector<std::string>{ATTR_NAME_STATUS}));
    EXPECT_EQ(result.GetAttributeText(ATTR_NAME_STATUS), ATTR_VALUE_STATUS_SUCCESS);
}

// IsSuccess follows the exact status text. The empty text fails, and so does a near-miss text with
// a trailing space. The other status values listed are failures too.
TEST(ResultsOperationReturn, SuccessFollowsTheStatusText) {
    struct Case {
        std::string status;
        bool success;
    };
    const Case cases[] = {
        {ATTR_VALUE_STATUS_SUCCESS, true},
        {ATTR_VALUE_STATUS_FAILURE, false},
        {ATTR_VALUE_STATUS_DEVICE_DELETED, false},
        {"", false},
        {"ATTR_VALUE_STATUS_SUCCESS ", false},
    };
    // Streaming the status text into the message shows which case failed.
    for (const Case& c : cases) EXPECT_EQ(Core::OperationReturn(c.status).IsSuccess(), c.success) << c.status;

    // Publishing the status again replaces the earlier one. IsSuccess reads the current value, so
    // a published success turns an earlier failure back into success.
    Core::OperationReturn result;
    Core::AttributePublisher::Publish(result, Attribute(ATTR_NAME_STATUS, ATTR_VALUE_STATUS_FAILURE), false);
    EXPECT_FALSE(result.IsSuccess());
    Core::AttributePublisher::Publish(result, Attribute(ATTR_NAME_STATUS, ATTR_VALUE_STATUS_SUCCESS), false);
    EXPECT_TRUE(result.IsSuccess());
}

// Assignment replaces the whole attribute set. The target's perform time and argument name are
// gone, and only the command's SCSI status and failure status remain.
TEST(ResultsOperationReturn, AssignmentTakesOverTheWholeSet) {
    Core::OperationReturn target;
    target.AddAttribute(Attribute(ATTR_NAME_PERFORM_TIME, "12"));
    target.AddAttribute(Attribute(ATTR_NAME_ARGUMENT_NAME, "ATTR_NAME_X"));

    Core::OperationReturn command(ATTR_VALUE_STATUS_FAILURE);
    command.AddAttribute(Attribute(ATTR_NAME_SCSI_STATUS, "2"));

    target = command;
    EXPECT_EQ(namesOf(target), (std::vector<std::string>{ATTR_NAME_SCSI_STATUS, ATTR_NAME_STATUS}));
    EXPECT_FALSE(target.IsSuccess());
    // Self-assignment through a reference must leave both attributes in place rather than emptying
    // the set.
    const Core::OperationReturn& self = target;
    target = self;
    EXPECT_EQ(namesOf(target).size(), 2u);

    // A copy-constructed result has its own attributes: giving the copy a success status leaves
    // the target failed.
    Core::OperationReturn copy(target);
    copy.AddAttribute(Attribute(ATTR_NAME_STATUS, ATTR_VALUE_STATUS_SUCCESS));
    EXPECT_FALSE(target.IsSuccess());  // copies are independent
}

// A combined result takes the operation-return-list status, which is not success. It carries the
// failed sub-results as one list-valued attribute.
TEST(ResultsOperationReturn, CombinedResultCarriesTheFailedResults) {
    Common::list<Core::OperationReturn> failed;
    Core::OperationReturn sub(ATTR_VALUE_STATUS_COMMUNICATION_ERROR);
    sub.AddAttribute(Attribute(ATTR_NAME_LOW_LEVEL_STATUS, "5"));
    failed.push_back(sub);

    Core::OperationReturn combined;
    Core::AttributePublisher::Publish(combined, Attribute(ATTR_NAME_STATUS, ATTR_VALUE_STATUS_OPERATION_RETURN_LIST),
                                      false);
    // The list's text is empty with one element: it is kept only when allowed.
    Core::AttributePublisher::Publish(combined, Attribute(ATTR_NAME_OPERATION_RETURN_LIST, failed), true);

    EXPECT_FALSE(combined.IsSuccess());
    ASSERT_TRUE(combined.HasAttribute(ATTR_NAME_OPERATION_RETURN_LIST));
    // The attribute is present even though its text is empty, because it was published with the
    // flag set to true.
    EXPECT_EQ(combined.GetAttributeText(ATTR_NAME_OPERATION_RETURN_LIST), "");
    // GetValue recovers the stored list. Each sub-result keeps its own attributes, so the
    // low-level status "5" survives being put into the list.
    auto results = combined.GetAttribute(ATTR_NAME_OPERATION_RETURN_LIST).GetValue<Common::list<Core::OperationReturn>>();
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results.begin()->GetAttributeText(ATTR_NAME_STATUS), ATTR_VALUE_STATUS_COMMUNICATION_ERROR);
    EXPECT_EQ(results.begin()->GetAttributeText(ATTR_NAME_LOW_LEVEL_STATUS), "5");
}

// Lists of the same length with the same mix of successes and failures compare equal, whatever
// their order. A different length or a different mix compares unequal.
TEST(ResultsOperationReturn, ResultListsCompareBySuccessOnly) {
    // listOf wraps a list of results, one per flag, with a success or failure status.
    auto listOf = [](std::initializer_list<bool> successes) {
        Common::list<Core::OperationReturn> results;
        for (bool success : successes)
            results.push_back(Core::OperationReturn(success ? ATTR_VALUE_STATUS_SUCCESS : ATTR_VALUE_STATUS_FAILURE));
        return Core::AttributeValue(results);
    };
    struct Case {
        Core::AttributeValue a;
        Core::AttributeValue b;
        bool equal;
    };
    const Case cases[] = {
        {listOf({false, false, false}), listOf({false, false, false}), true},
        {listOf({false, true}), listOf({true, false}), true},
        {listOf({false, true}), listOf({false, false}), false},
        {listOf({}), listOf({}), true},
        {listOf({false}), listOf({false, false}), false},
    };
    // GetAny compares the values held by the two AttributeValues, so the lists are compared
    // through their elements.
    for (const Case& c : cases) EXPECT_EQ(c.a.GetAny() == c.b.GetAny(), c.equal);
    // Each result's text is empty, so three entries give only the two spaces between them. A
    // single entry gives the empty text seen in the combined-result test.
    EXPECT_EQ(listOf({false, false, false}).ToString(), "  ");
    // An empty list of values is another type than an empty list of results.
    EXPECT_FALSE(listOf({}).GetAny() == Core::AttributeValue(Common::list<Core::AttributeValue>()).GetAny());
}

}  // namespace
