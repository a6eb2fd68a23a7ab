// Filters and filter results: the always-allowing filter, refusal with a
// reason and a comment, and evaluating a filter for a device.

#include "velk/core/AttributeConstants.h"
#include "velk/core/DeviceComposite.h"
#include "velk/core/Filter.h"
#include "velk/core/FilterReturn.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Minimal concrete device: it gives a fixed unique id, clones into a freshly constructed
// PlainDevice, and answers every visitor operation with a default result.
class PlainDevice : public Core::DeviceComposite {
public:
    std::string BuildUniqueId() override { return "plain"; }
    Common::shared_ptr<Core::Device> Clone() override { return Common::shared_ptr<Core::Device>(new PlainDevice); }
    Core::OperationReturn AcceptOperation(Core::VisitorDevice&) override { return Core::OperationReturn(); }
};

// Refuses every device and remembers the one it was asked about.
class RefusingFilter : public Core::Filter {
public:
    // Records the raw pointer first, so the ApplyFilter test can confirm that the device it passed
    // reached this filter. Setting the reason is what makes the result unavailable; the comment
    // only adds text.
    Core::FilterReturn Apply(Common::shared_ptr<Core::Device> device) override {
        seen = device.get();
        Core::FilterReturn result;
        result.SetUnavailableReason(ATTR_VALUE_UNAVAILABLE_REASON_NOT_APPLICABLE);
        result.SetUnavailableReasonComment("Parent controller not found - probably an HBA.");
        return result;
    }
    Core::Device* seen = nullptr;
};

// Loops over an empty pointer and a real device. For both, the null filter must report available
// with no attributes at all.
TEST(FiltersNullFilter, AllowsEveryDeviceEvenNone) {
    Core::NullFilter filter;
    Common::shared_ptr<Core::Device> device(new PlainDevice);
    for (const auto& target : {Common::shared_ptr<Core::Device>(), device}) {
        Core::FilterReturn result = filter.Apply(target);
        EXPECT_TRUE(result.available);
        EXPECT_EQ(result.BeginAttributes(), result.EndAttributes());
    }
}

// Availability follows the reason attribute alone. A comment leaves the result available, while
// any reason, even empty text, clears it. A later reason overwrites the earlier text under the
// same name.
TEST(FiltersFilterReturn, ReasonRefusesCommentAloneDoesNot) {
    Core::FilterReturn commented;
    commented.SetUnavailableReasonComment("note");
    EXPECT_TRUE(commented.available);
    EXPECT_EQ(commented.GetAttributeText(ATTR_NAME_UNAVAILABLE_REASON_COMMENT), "note");
    EXPECT_FALSE(commented.HasAttribute(ATTR_NAME_UNAVAILABLE_REASON));

    Core::FilterReturn refused;
    refused.SetUnavailableReason("");  // stored even when empty
    EXPECT_FALSE(refused.available);
    EXPECT_TRUE(refused.HasAttribute(ATTR_NAME_UNAVAILABLE_REASON));
    refused.SetUnavailableReason(ATTR_VALUE_UNAVAILABLE_REASON_NOT_A_SCSI_DEVICE);
    EXPECT_EQ(refused.GetAttributeText(ATTR_NAME_UNAVAILABLE_REASON), ATTR_VALUE_UNAVAILABLE_REASON_NOT_A_SCSI_DEVICE);

    Core::FilterReturn takenOver;
    // Assignment must carry both the flag and the attributes. Copying only the attributes would
    // keep the default available flag despite the reason.
    takenOver = refused;  // callers take over another filter's verdict whole
    EXPECT_FALSE(takenOver.available);
    EXPECT_TRUE(takenOver.HasAttribute(ATTR_NAME_UNAVAILABLE_REASON));
}

// The shared pointer owns and deletes the filter; the raw pointer is kept only to read seen
// afterwards.
TEST(FiltersApplyFilter, EvaluatesTheFilterForTheDevice) {
    auto refusing = new RefusingFilter;
    Common::shared_ptr<Core::Filter> filter(refusing);
    Common::shared_ptr<Core::Device> device(new PlainDevice);

    Core::FilterReturn result = Core::ApplyFilter(filter, device);
    EXPECT_EQ(refusing->seen, device.get());
    EXPECT_FALSE(result.available);
    EXPECT_EQ(result.GetAttributeText(ATTR_NAME_UNAVAILABLE_REASON), ATTR_VALUE_UNAVAILABLE_REASON_NOT_APPLICABLE);
    EXPECT_EQ(result.GetAttributeText(ATTR_NAME_UNAVAILABLE_REASON_COMMENT),
              "Parent controller not found - probably an HBA.");

    // A missing filter allows, as the always-allowing one does.
    EXPECT_TRUE(Core::ApplyFilter(Common::shared_ptr<Core::Filter>(), device).available);
}

}  // namespace
